// zantoria-atlas: builds tex1.dds, and a PNG preview of it, from the sources in assets/.
//
//   zantoria-atlas --dds OUT.dds [--preview OUT.png] SOURCE...
//
// A bad source is reported as "file:line: message" and the tool exits with status 1, writing
// nothing, so the build stops at the mistake.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tools/atlas/atlas.h"
#include "tools/atlas/atlas_source.h"
#include "tools/atlas/dds_writer.h"
#include "tools/atlas/png_preview.h"

namespace {

// The preview is three times the atlas: about the size of the largest sprites in play.
constexpr int kPreviewScale = 3;

int usage() {
    std::fprintf(stderr, "usage: zantoria-atlas --dds OUT.dds [--preview OUT.png] SOURCE...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string ddsPath;
    std::string previewPath;
    std::vector<std::string> sources;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if ((arg == "--dds" || arg == "--preview") && i + 1 < argc) {
            (arg == "--dds" ? ddsPath : previewPath) = argv[++i];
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
    } catch (const zt::atlas::SourceError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
