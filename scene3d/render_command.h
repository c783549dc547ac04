// Headless pictures of shape files: the same request always gives the same PNG bytes.
#pragma once
#include <cstdint>
#include <string>

#include "render3d/shapes/light_set.h"

namespace scene3d {

struct RenderRequest {
  std::string shapePath;
  // Empty: the display objects' list beside the shape (9 for the 8 of "CCTT8L00.dts"), else
  // the shape's own ".dml".
  std::string listPath;
  std::string outPath;
  float pose[6] = {};    // the shape's position and angles (radians) in the world
  float camera[6] = {};  // the camera's, looking along its +y with z up
  int32_t width = 640, height = 480;
};

// False with *error when the shape, the list or the picture cannot be had.
bool RenderShapePicture(const RenderRequest& request, std::string* error);

// The pictures' light: a soft ambient and a low afternoon sun from the south-west, added to
// the set and activated (the set and the sun must outlive the drawing).
void LightThePicture(LightSet& lights, QVLight& sun);

}  // namespace scene3d
