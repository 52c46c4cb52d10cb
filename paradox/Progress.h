#pragma once

#include <functional>

// Progress reporting shared by verification and rebuilding, for the repair
// utility's progress bar: a percentage within the current phase.
namespace paradox {

enum class Phase { Header, Index, Data, Rebuild };

using ProgressCallback = std::function<void(int percent, Phase phase)>;

} // namespace paradox
