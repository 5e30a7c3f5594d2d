// Holds a precompiled header (cmake/Pch.cmake); compiles to nothing.
