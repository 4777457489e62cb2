# Interface targets that carry the project's warning flags; every target
# links one of them. CI turns warnings into errors with
# -DCMAKE_COMPILE_WARNING_AS_ERROR=ON so a newer local compiler never blocks
# a developer.
add_library(project_warnings INTERFACE)
target_compile_options(project_warnings INTERFACE -Wall -Wextra)

# The stricter set: implicit narrowing and sign changes, and names that hide
# others. Webtally, its benchmarks and the fuzz targets build with it; Quill
# Pad still links project_warnings alone until its sources are clean. Once
# they are, these flags move into project_warnings and this target goes.
add_library(project_strict_warnings INTERFACE)
target_compile_options(project_strict_warnings INTERFACE -Wconversion -Wsign-conversion -Wshadow)
target_link_libraries(project_strict_warnings INTERFACE project_warnings)
