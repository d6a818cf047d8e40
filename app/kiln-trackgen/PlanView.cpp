// Plan views of generated and built tracks, drawn with cairo.

#include "app/kiln-trackgen/PlanView.h"

#include <cairo.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/Globals.h"

namespace kiln {
namespace {

using kiln::GeneratedBox;
using kiln::GeneratedTrack;
using engine::Vector3;

// Draws tracks from above with cairo: a large plan view written as a PNG file, and a small menu
// icon returned as bytes with its catalogue. Both measure the centre line to find a scale, drop
// the height, and turn world z upside down because image rows run downwards. The plan is painted
// from back to front, so road, centre line, walls, gates and start slots cover one another in that
// order. Both read the first centre point, so a track needs at least one. A PNG that cannot be
// written raises std::runtime_error after cairo's objects are freed.
struct View {
    float minX, minZ, scale, height;
    // Leaves a border of 40 pixels: with minX -100 and scale 2, x = -50 lands at 40 + 50 * 2 =
    // 140.
    double X(Vector3 p) const { return 40.0 + (p.x - minX) * scale; }
    // Larger z is higher in the image: with height 500, minZ 0 and scale 2, z = 100 lands at 500 -
    // 40 - 200 = 260.
    double Y(Vector3 p) const { return height - 40.0 - (p.z - minZ) * scale; }
};

// Lays the box's outline as a closed path and leaves filling or stroking it to the caller. The
// half extents are rotated with the box, and its height is left out. The corners must stay in
// order round the edge, or the outline would cross itself.
void Footprint(cairo_t* cr, const View& view, const GeneratedBox& box) {
    const Vector3 r = box.Rotation * Vector3::Right() * (box.Size.x * 0.5f);
    const Vector3 f = box.Rotation * Vector3::Forward() * (box.Size.z * 0.5f);
    const Vector3 corners[] = {box.Center - r - f, box.Center + r - f, box.Center + r + f, box.Center - r + f};
    cairo_move_to(cr, view.X(corners[0]), view.Y(corners[0]));
    for (int i = 1; i < 4; ++i) cairo_line_to(cr, view.X(corners[i]), view.Y(corners[i]));
    cairo_close_path(cr);
}

}  // namespace

void DrawMap(const GeneratedTrack& track, const std::filesystem::path& file) {
    float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
    for (const Vector3& p : track.Centre) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minZ = std::min(minZ, p.z), maxZ = std::max(maxZ, p.z);
    }
    // Only the centre line was measured, so these 30 units on each side make room for the road's
    // width and the walls beside it.
    minX -= 30.0f, minZ -= 30.0f, maxX += 30.0f, maxZ += 30.0f;
    // The longer side becomes 1100 pixels. A centre line spanning 490 by 290 grows to 550 by 350,
    // giving scale 2 and an area of 1100 by 700.
    const float scale = 1100.0f / std::max(maxX - minX, maxZ - minZ);
    // At least wide enough for the title: a narrow track is centred.
    const float minWidth = 640.0f / scale;
    // At scale 2 the least width is 320 units. A track 100 wide gets 110 more on each side, which
    // keeps it in the middle.
    if (maxX - minX < minWidth) {
        const float grow = (minWidth - (maxX - minX)) * 0.5f;
        minX -= grow, maxX += grow;
    }
    // The 80 pixels are the two borders used by View::X. The height has 30 more, so the drawing
    // starts at row 70 and leaves the top to the title.
    const int width = static_cast<int>((maxX - minX) * scale) + 80;
    const int height = static_cast<int>((maxZ - minZ) * scale) + 110;
    View view{minX, minZ, scale, static_cast<float>(height)};
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.16, 0.30, 0.18);
    cairo_paint(cr);

    const int n = static_cast<int>(track.Centre.size());
    // A loop has as many segments as points, the last one joining the end to point 0. An open
    // track has one fewer, so the modulo below does not wrap for it.
    const int segments = track.Spec.Closed ? n : n - 1;
    cairo_set_source_rgb(cr, 0.42, 0.42, 0.45);
    for (int i = 0; i < segments; ++i) {
        const int j = (i + 1) % n;
        const float hw = track.Spec.Width * 0.5f;
        // The four corners run left and right at point i, then right and left at point j, so that
        // the quad does not twist.
        const Vector3 a = track.Centre[i] - track.Right[i] * hw, b = track.Centre[i] + track.Right[i] * hw;
        const Vector3 c = track.Centre[j] + track.Right[j] * hw, d = track.Centre[j] - track.Right[j] * hw;
        cairo_move_to(cr, view.X(a), view.Y(a));
        cairo_line_to(cr, view.X(b), view.Y(b));
        cairo_line_to(cr, view.X(c), view.Y(c));
        cairo_line_to(cr, view.X(d), view.Y(d));
        cairo_close_path(cr);
        // The path is kept and stroked in the same colour, which covers the thin seams that
        // antialiasing leaves between neighbouring quads.
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 0.8);
        cairo_stroke(cr);
    }
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
    cairo_set_line_width(cr, 1.0);
    const double dash[] = {4.0, 4.0};
    cairo_set_dash(cr, dash, 2, 0.0);
    cairo_move_to(cr, view.X(track.Centre[0]), view.Y(track.Centre[0]));
    for (int i = 1; i < n; ++i) cairo_line_to(cr, view.X(track.Centre[i]), view.Y(track.Centre[i]));
    if (track.Spec.Closed) cairo_close_path(cr);
    cairo_stroke(cr);
    // The dash pattern stays set on the context, so without this the outlines drawn later would be
    // dashed too.
    cairo_set_dash(cr, nullptr, 0, 0.0);

    cairo_set_source_rgb(cr, 0.75, 0.15, 0.12);
    for (const GeneratedBox& wall : track.Walls) {
        Footprint(cr, view, wall);
        cairo_fill(cr);
    }
    // The outline is 2 pixels wide in the fill's colour, which keeps a thin box visible at small
    // scales.
    auto gate = [&](const GeneratedBox& box, double r, double g, double b) {
        cairo_set_source_rgb(cr, r, g, b);
        Footprint(cr, view, box);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 2.0);
        cairo_stroke(cr);
    };
    for (const GeneratedBox& box : track.Checkpoints) gate(box, 0.2, 0.45, 1.0);
    // The order in Gates matters: boost gate, drift zone, then its charged gate. The track must
    // hold all three.
    gate(track.Gates[0], 0.2, 0.9, 0.3);
    gate(track.Gates[1], 1.0, 0.55, 0.1);
    gate(track.Gates[2], 1.0, 0.9, 0.1);
    gate(track.Finish, 1.0, 1.0, 1.0);
    // A black outline goes over the white finish to set it apart from the white centre line and
    // slots.
    cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
    cairo_set_line_width(cr, 1.0);
    Footprint(cr, view, track.Finish);
    cairo_stroke(cr);
    for (const GeneratedBox& slot : track.StartSlots) {
        cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
        GeneratedBox big = slot;
        big.Size = big.Size * 2.0f;  // drawn at twice their size to be seen
        Footprint(cr, view, big);
        cairo_fill(cr);
    }

    const std::string title = track.Spec.RaceType + "/" + track.Spec.SceneName + "  " +
                              (track.Spec.Closed ? "loop" : "point to point") + ", " +
                              std::to_string(static_cast<int>(track.CentreLineLength + 0.5f)) + " m, " +
                              std::to_string(static_cast<int>(track.Spec.Width)) + " m wide";
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 18.0);
    cairo_move_to(cr, 20.0, 30.0);
    cairo_show_text(cr, title.c_str());
    cairo_destroy(cr);
    std::filesystem::create_directories(file.parent_path());
    const cairo_status_t status = cairo_surface_write_to_png(surface, file.string().c_str());
    // The surface is freed before the status is tested, so the throw below leaks nothing. The
    // status is a plain value and outlives it.
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error("cannot write " + file.string() + ": " + cairo_status_to_string(status));
    }
}

namespace {

// cairo hands over the PNG in pieces, so each call appends to the vector passed as the closure.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(closure);
    bytes->insert(bytes->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::vector<GeneratedFile> TrackIconFiles(const GeneratedTrack& track, const std::vector<TrackSpec>& specs) {
    // Looks at the first spec with this scene name. With Campaign/a before Daily/a, the campaign
    // track goes on to draw and the daily one returns an empty list. A scene the specs do not name
    // matches nothing and gets an icon.
    for (const TrackSpec& spec : specs) {
        if (spec.SceneName != track.Spec.SceneName) continue;
        if (spec.RaceType != track.Spec.RaceType) return {};
        break;
    }
    constexpr int kSize = 96;
    constexpr double kMargin = 10.0;
    float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
    for (const Vector3& p : track.Centre) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minZ = std::min(minZ, p.z), maxZ = std::max(maxZ, p.z);
    }
    // The lower bound of 1 keeps the division below from being by zero when the points coincide.
    const float extent = std::max(std::max(maxX - minX, maxZ - minZ), 1.0f);
    // The margins leave 96 - 20 = 76 pixels for the longer side, so an extent of 380 gives a scale
    // of 0.2.
    const double scale = (kSize - 2.0 * kMargin) / extent;
    // Centred in the square whatever the track's proportions.
    const double offsetX = (kSize - (maxX - minX) * scale) * 0.5, offsetY = (kSize - (maxZ - minZ) * scale) * 0.5;
    auto x = [&](Vector3 p) { return offsetX + (p.x - minX) * scale; };
    auto y = [&](Vector3 p) { return kSize - offsetY - (p.z - minZ) * scale; };

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
    cairo_t* cr = cairo_create(surface);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // cairo_stroke uses up the path, so the line is laid again for the second pass.
    auto road = [&] {
        cairo_move_to(cr, x(track.Centre[0]), y(track.Centre[0]));
        for (std::size_t i = 1; i < track.Centre.size(); ++i) cairo_line_to(cr, x(track.Centre[i]), y(track.Centre[i]));
        if (track.Spec.Closed) cairo_close_path(cr);
    };
    road();
    cairo_set_source_rgb(cr, 0.10, 0.10, 0.12);
    cairo_set_line_width(cr, 7.0);
    cairo_stroke(cr);
    // The light line of 4 pixels over the dark one of 7 leaves a dark edge of 1.5 on both sides.
    road();
    cairo_set_source_rgb(cr, 0.92, 0.92, 0.95);
    cairo_set_line_width(cr, 4.0);
    cairo_stroke(cr);
    // The start line.
    const Vector3 start = track.Centre[static_cast<std::size_t>(track.StartIndex)];
    cairo_arc(cr, x(start), y(start), 4.0, 0.0, 6.283185307179586);
    cairo_set_source_rgb(cr, 0.2, 0.85, 0.3);
    cairo_fill(cr);
    cairo_destroy(cr);

    const std::string name = track.Spec.SceneName + "_thumb";
    const std::string folder = "UI/TrackMenu/" + track.Spec.SceneName + "/";
    GeneratedFile icon{folder + name + ".png", {}};
    // The image goes straight into the icon's bytes, so the caller can write it or compare it like
    // other generated files.
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface, AppendBytes, &icon.Bytes);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cannot draw " + icon.Path + ": " + cairo_status_to_string(status));
    // Lists the icon by its file name within this folder and gives its address without the
    // extension. The spacing is part of the output, because --check compares bytes.
    const std::string catalogue = "{\n  \"version\": 1,\n  \"assets\": {\n    \"" + name + ".png\": {\n      \"address\": \"" +
                                  name + "\",\n      \"labels\": [\n        \"" +
                                  std::string(Globals::UITrackMenuDataResourceKey) + "\"\n      ]\n    }\n  }\n}\n";
    return {std::move(icon), GeneratedFile{folder + "catalogue.json", std::vector<std::uint8_t>(catalogue.begin(), catalogue.end())}};
}

}  // namespace kiln
