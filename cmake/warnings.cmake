# One interface target that carries the project's warning flags; every
# target links it. Beyond -Wall -Wextra: implicit narrowing and sign changes,
# and names that hide others. CI turns warnings into errors with
# -DCMAKE_COMPILE_WARNING_AS_ERROR=ON so a newer local compiler never blocks
# a developer.
add_library(project_warnings INTERFACE)
target_compile_options(project_warnings INTERFACE -Wall -Wextra -Wconversion -Wsign-conversion -Wshadow)
