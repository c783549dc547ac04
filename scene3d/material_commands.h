// The material and shape commands of scene3d: dump, hit and segment. Answers go to stdout (or
// `out`), errors to stderr with exit code 2.
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace scene3d {

// "dump FILE.dml|FILE.dts": every class's dump text on stdout; 2 with one line on stderr for a
// file that cannot be read or is not a whole material list or shape.
int DumpCommand(const std::vector<std::string>& args);
// "hit A.dts B.dts --pose x,y,z,ax,ay,az": B placed by the pose in A's frame (angles in
// radians); prints "collide <0|1> <idA> <idB>", the ids of the first pair of parts that hit
// (-1 -1 when none does).
int HitCommand(const std::vector<std::string>& args, std::ostream& out);
// "segment FILE.dts": each "x0 y0 z0 x1 y1 z1" line in the shape's frame prints "segment 0" or
// "segment 1 <entry x y z> <exit x y z>" against the shape's box.
int SegmentCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out);

}  // namespace scene3d
