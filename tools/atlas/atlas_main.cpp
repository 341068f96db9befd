// zantoria-atlas: builds tex1.dds, a PNG preview of it and the program's icons from the sources
// in assets/.
//
//   zantoria-atlas --dds OUT.dds [--preview OUT.png] [--icon SIZE:OUT.png]... [--ico OUT.ico]
//                  SOURCE...
//
// --icon writes the ship's cell as a SIZE x SIZE PNG (1 to 256); --ico writes it as a Windows
// icon of 16, 32, 48 and 256 pixels; --icon-source as a C++ source of its RGBA bytes, for the
// window's icon.
// A bad source is reported as "file:line: message" and the tool exits with status 1, writing
// nothing, so the build stops at the mistake.
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tools/atlas/atlas.h"
#include "tools/atlas/atlas_source.h"
#include "tools/atlas/dds_writer.h"
#include "tools/atlas/icon.h"
#include "tools/atlas/png_preview.h"

namespace {

// The preview is three times the atlas: about the size of the largest sprites in play.
constexpr int kPreviewScale = 3;

int usage() {
    std::fprintf(stderr,
                 "usage: zantoria-atlas --dds OUT.dds [--preview OUT.png] [--icon SIZE:OUT.png]... "
                 "[--icon-source SIZE:OUT.cpp] "
                 "[--ico OUT.ico] SOURCE...\n");
    return 2;
}

struct IconRequest {
    int size = 0;
    std::string path;
};

// SIZE:PATH with SIZE a whole number from 1 to 256 and a path after the colon.
bool parseIconRequest(std::string_view text, IconRequest& request) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) return false;
    const char* first = text.data();
    const char* last = text.data() + colon;
    const auto [end, error] = std::from_chars(first, last, request.size);
    if (error != std::errc() || end != last) return false;
    request.path = std::string(text.substr(colon + 1));
    return request.size >= 1 && request.size <= zt::atlas::kMaxIconSize;
}

}  // namespace

int main(int argc, char** argv) {
    std::string ddsPath;
    std::string previewPath;
    std::string icoPath;
    std::vector<IconRequest> icons;
    std::vector<IconRequest> iconSources;
    std::vector<std::string> sources;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if ((arg == "--dds" || arg == "--preview" || arg == "--ico") && i + 1 < argc) {
            (arg == "--dds" ? ddsPath : arg == "--preview" ? previewPath : icoPath) = argv[++i];
        } else if (arg == "--icon" && i + 1 < argc) {
            if (!parseIconRequest(argv[++i], icons.emplace_back())) return usage();
        } else if (arg == "--icon-source" && i + 1 < argc) {
            if (!parseIconRequest(argv[++i], iconSources.emplace_back())) return usage();
        } else if (arg.starts_with("-")) {
            return usage();
        } else {
            sources.emplace_back(arg);
        }
    }
    if (ddsPath.empty() || sources.empty()) return usage();

    try {
        std::vector<zt::atlas::CellImage> cells;
        for (const std::string& source : sources) cells.push_back(zt::atlas::loadSource(source));
        const zt::atlas::AtlasImage atlas = zt::atlas::assembleAtlas(cells);
        zt::atlas::writeFileAtomically(ddsPath, zt::atlas::encodeDds(atlas));
        if (!previewPath.empty()) zt::atlas::writePreviewPng(previewPath, atlas, kPreviewScale);
        for (const IconRequest& icon : icons) {
            zt::atlas::writeFileAtomically(icon.path, zt::atlas::encodeIconPng(zt::atlas::scaleCell(
                                                          atlas, zt::atlas::kShipCell, icon.size)));
        }
        for (const IconRequest& icon : iconSources) {
            zt::atlas::writeFileAtomically(
                icon.path, zt::atlas::encodeIconSource(
                               zt::atlas::scaleCell(atlas, zt::atlas::kShipCell, icon.size)));
        }
        if (!icoPath.empty()) {
            std::vector<zt::atlas::IconImage> images;
            for (int size : zt::atlas::kIcoSizes)
                images.push_back(zt::atlas::scaleCell(atlas, zt::atlas::kShipCell, size));
            zt::atlas::writeFileAtomically(icoPath, zt::atlas::encodeIco(images));
        }
    } catch (const zt::atlas::SourceError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
