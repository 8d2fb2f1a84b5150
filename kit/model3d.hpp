// kit/model3d.hpp: the 3D model viewer (a model of vertices, facets and
// materials with a light and an eye, rendered by WglShow or W3dShow) and the
// hardcopy of drawings into files.
#ifndef KIT_MODEL3D_HPP
#define KIT_MODEL3D_HPP

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kit {

// A new, empty model with room for the given numbers of vertices, facets and
// materials.
void W3dNew(int32_t max_vertices, int32_t max_facets, int32_t max_materials);
void W3dVertices(std::span<const float> x, std::span<const float> y, std::span<const float> z);
// One facet: vertex numbers from 1 (a closed outline may repeat the first).
void W3dFacet(std::span<const int32_t> vertices);
void W3dMaterial(int32_t material, int32_t colour);
void W3dMaterialN(int32_t material);
void W3dEye(float x, float y, float z, float tx = 0.0f, float ty = 0.0f, float tz = 0.0f);
void W3dLight(float x, float y, float z);
// Model transformation for the solids and texts that follow: 0 resets it.
void W3dMatrix(int32_t reset);
void W3dRotate(float angle, int32_t axis);
void W3dTranslate(float x, float y, float z);
void W3dScale(float x, float y, float z);
// A solid of revolution about the local z axis of a profile (radius, height).
void W3dRevolve(std::span<const float> radius, std::span<const float> height, int32_t segments);
void W3dTextFont(int32_t font);
void W3dTextOrientation(int32_t orientation);
void W3dTextString(std::string_view text);
// Renders the model into the hardcopy in progress (or the GL target).
void W3dShow(int32_t method);
// 1 vertices, 2 facets, 3 maximum vertices, 4 maximum facets.
int32_t WInfo3dInteger(int32_t item);

// Hardcopy drivers.
inline constexpr int32_t hardcopy_hpgl = 1;
inline constexpr int32_t hardcopy_postscript = 2;
inline constexpr int32_t hardcopy_dxf = 3;
inline constexpr int32_t hardcopy_bitmap = 6;
inline constexpr int32_t hardcopy_cgm = 8;
inline constexpr int32_t hardcopy_svg = 9;
inline constexpr int32_t hardcopy_printer = 10;
inline constexpr int32_t hardcopy_metafile = 11;

void IGrHardcopySelect(int32_t destination, int32_t driver);
// Lets the user change the proposed file name (blank: cancelled).
void WHardcopyOptions(std::string& file);
// Starts a hardcopy into a file ("" keeps the options' name); "S" ends it.
void IGrHardcopy(std::string_view file_or_end);

}  // namespace kit

#endif
