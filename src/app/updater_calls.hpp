#pragma once
// The page's two update operations over the self-updater: updater.check (the
// start's prefetched answer first) and updater.downloadAndInstall, whose
// progress reaches the page as "updater-download" events. Both block, so both
// run on workers; a successful install ends the process and never answers.
#include <memory>
#include <vector>

#include "updater/prefetched_check.hpp"
#include "updater/self_updater.hpp"
#include "webhost/blocking_calls.hpp"
#include "webhost/page_calls.hpp"

namespace nimbo::app {

struct UpdaterContext {
    std::shared_ptr<updater::SelfUpdater> updater;
    // Begun with the process; the page's first check takes its answer.
    std::shared_ptr<updater::PrefetchedCheck> first_check;
    webhost::BlockingCalls blocking;
    webhost::PageEvents emit;
};

std::vector<webhost::PageCall> updater_calls(const UpdaterContext& context);

}  // namespace nimbo::app
