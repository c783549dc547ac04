// "scene3d dump FILE.dml": a material list's Dump text, so testers can read what a list holds.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "render3d/shapes/material.h"
#include "render3d/shapes/shape_classes.h"
#include "scene3d/material_commands.h"
#include "scene3d/scene3d.h"

namespace scene3d {

int DumpCommand(const std::vector<std::string>& args) {
  if (args.size() != 1) return Fail("usage: scene3d dump FILE.dml");
  std::ifstream in(args[0], std::ios::binary);
  if (!in) return Fail("cannot read " + args[0]);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  RegisterShapeClasses();
  std::unique_ptr<QVMaterialList> list(ParseMaterialList(bytes.data(), bytes.size()));
  if (!list) return Fail(args[0] + " is not a whole material list");
  list->Dump(0);
  std::fflush(stdout);
  return 0;
}

SCENE3D_COMMAND("dump", "dump FILE.dml              the material list's dump text", DumpCommand);

}  // namespace scene3d
