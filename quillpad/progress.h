// How a long piece of work (a text command, a search, Replace All) reports
// how far it has come: called with the per cent done, 0..100, between
// pieces of the work. An empty function reports nothing.
#pragma once

#include <functional>

using QpProgress = std::function<void(int percent)>;
