// The translation unit that the precompiled headers of cmake/precompiled_headers.cmake are made
// in: CMake compiles them for a target, and a target needs a source of its own.
