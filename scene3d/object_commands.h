// "scene3d render --object C:T:V@x,y,z,ax,ay,az[,damage=d] ... [--frames N --step S]
// [--data FOLDER]": places display objects before a camera at the origin looking along +y and
// prints, per frame and object, what it shows.
#pragma once
#include <string>
#include <vector>

namespace scene3d {

// True when the arguments ask for display objects (an --object among them).
bool WantsObjects(const std::vector<std::string>& args);
int RenderObjectsCommand(const std::vector<std::string>& args);

}  // namespace scene3d
