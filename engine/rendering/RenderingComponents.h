#pragma once

namespace engine {

// Registers the rendering stand-ins that scene and template files name
// (Camera, Light, ReflectionProbe, Volume, VideoPlayer, Renderer,
// MeshRenderer, MeshFilter, LODGroup) with ComponentRegistry, and Cubemap
// with TypeRegistry. Safe to call more than once.
void RegisterRenderingComponents();

}  // namespace engine
