// Draws the thumbnail of every catalogue car in its default look, as the
// garage shows it, and writes the PNGs to a folder.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/assets/AssetSystem.h"
#include "engine/log/Log.h"
#include "engine/loop/Engine.h"
#include "engine/storage/PersistentData.h"
#include "engine/storage/TextResources.h"
#include "race/RaceRegistration.h"
#include "vehicles/ThumbnailRenderer.h"
#include "vehicles/VehicleComponents.h"
#include "vehicles/VehicleCustomisationData.h"
#include "vehicles/VehicleLoader.h"

// Renders the catalogue's car thumbnails through the game's own renderer and copies the results
// out. The loader and renderer come from the content folder as assets, the catalogue from its JSON
// text. The renderer works over many frames and stores its pictures in a temporary data folder, so
// the engine is stepped until it reports that it has finished. The cached pictures are then copied
// to the output folder under their vehicle ids. The exit status is 0 when as many pictures were
// written as the catalogue has vehicles.
int main(int argc, char** argv) {
    CLI::App app{"kiln-thumbnails: draws every catalogue car's thumbnail (its default look) into PNG files"};
    std::string content = "content";
    std::string out = "thumbnails";
    app.add_option("--content", content, "the content folder")->check(CLI::ExistingDirectory);
    app.add_option("--out", out, "where the PNGs go, one <vehicle id>.png per car");
    CLI11_PARSE(app, argc, argv);

    try {
        engine::Engine engine;
        engine::Log::SetFilter(engine::LogType::Warning);
        kiln::RegisterVehicleComponents();
        kiln::RegisterRaceComponents();
        engine::AssetSystem assets(content);
        auto loaderHandle = assets.LoadAssetAsync<kiln::VehicleLoader>("Data/VehicleLoader");
        auto rendererHandle = assets.LoadAssetAsync<kiln::ThumbnailRenderer>("Data/ThumbnailRenderer");
        // Both loads are started before either is waited for. A failed load shows up as a null
        // result, which is checked below.
        kiln::VehicleLoader* loader = loaderHandle.WaitForCompletion();
        kiln::ThumbnailRenderer* renderer = rendererHandle.WaitForCompletion();
        if (loader == nullptr || renderer == nullptr) {
            std::fprintf(stderr, "kiln-thumbnails: the loader or renderer asset did not load from %s\n", content.c_str());
            return 1;
        }
        const engine::TextResources resources(content);
        const auto text = resources.Load("Data/VehicleCustomisationData");
        if (text == nullptr) {
            std::fprintf(stderr, "kiln-thumbnails: no Data/VehicleCustomisationData in %s\n", content.c_str());
            return 1;
        }
        kiln::VehicleCustomisationData catalogue;
        catalogue.LoadFromJsonDatabaseText(text->Text);

        const std::filesystem::path work = std::filesystem::temp_directory_path() / "kiln-thumbnails";
        // Pictures left by an earlier run that stopped half way would otherwise be found in the
        // renderer's data folder and could pass for new ones.
        std::filesystem::remove_all(work);
        auto data = std::make_shared<engine::PersistentData>(work);
        renderer->Initialise(*loader, catalogue);
        // The renderer needs its catalogue, storage and user path before it is asked to process
        // anything.
        renderer->SetPersistentData(data);
        renderer->SetUserPath("tool");
        renderer->ProcessPlayerVehicleThumbnails(nullptr);
        // The cap stops a renderer that never finishes: 10000 frames of 1/30 s are about 333
        // simulated seconds. Cars still undrawn at that point are reported as missing below.
        for (int frame = 0; frame < 10000 && !renderer->IsFinished(); ++frame) engine.RunFrame(1.0f / 30.0f);

        std::filesystem::create_directories(out);
        int written = 0;
        for (const auto& [id, entry] : renderer->Cache()) {
            // One missing picture does not stop the others from being copied, but it leaves the
            // count short and so fails the run.
            if (!entry->FileExists()) {
                std::fprintf(stderr, "kiln-thumbnails: no picture for %s\n", id.c_str());
                continue;
            }
            const std::filesystem::path target = std::filesystem::path(out) / (id + ".png");
            // The cache holds paths relative to the data folder, hence FullPath. Without
            // overwrite_existing a second run into the same folder would fail on the first file.
            std::filesystem::copy_file(data->FullPath(entry->AssetPath()), target,
                                       std::filesystem::copy_options::overwrite_existing);
            std::printf("%s\n", target.string().c_str());
            ++written;
        }
        // The pictures are released after the last copy and before their folder is deleted.
        renderer->UnloadVehicleThumbnails();
        std::filesystem::remove_all(work);
        // With 12 vehicles and 11 pictures the status is 1, so a script can tell that the set is
        // incomplete.
        return written == static_cast<int>(catalogue.Vehicles.size()) ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kiln-thumbnails: %s\n", e.what());
        return 1;
    }
}
