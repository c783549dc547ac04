// "scene3d render --plane TYPE:SQUADRON@x,y,z,ax,ay,az[,damage=P:V][,prop=S][,paint=F.cfg] ...
// [--frames N --step S] [--data FOLDER] [--out F.png] [--size WxH]": aircraft displays before a
// camera at the origin looking along +y; prints per frame and plane what it shows and, with
// --out, draws the last frame with the data set's palette.
#pragma once
#include <string>
#include <vector>

namespace scene3d {

// True when the arguments ask for aircraft (a --plane among them).
bool WantsPlanes(const std::vector<std::string>& args);
int RenderPlanesCommand(const std::vector<std::string>& args);

// "scene3d render --cockpit TYPE:SQUADRON --view N [--look YAW] [--prop SPEED] [--frames N --step S]
// [--data FOLDER] [--out F.png] [--size WxH]": the player's cockpit of that aircraft in a view mode;
// prints per frame what it shows.
bool WantsCockpit(const std::vector<std::string>& args);
int RenderCockpitCommand(const std::vector<std::string>& args);

}  // namespace scene3d
