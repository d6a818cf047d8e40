#pragma once

#include <string>

namespace engine {

// The folder of raw files shipped inside the application package (videos).
// The runner sets it; "StreamingAssets" unless set. Main thread only.
class StreamingAssets {
public:
    static const std::string& Path();
    static void SetPath(std::string path);
};

}  // namespace engine
