#pragma once
// The environment: its browser, started for its user data folder, and the
// controllers it makes.
#include <memory>
#include <string>

#include "browser_link.hpp"
#include "com_support.hpp"

namespace nimbo::standin {

struct EnvironmentRequest {
    std::wstring user_data_folder;
    std::string language;
    std::string extra_arguments;
};

// Starts the environment's browser and hands the environment to `handler`
// from the calling thread's message loop. Fails at once only for bad arguments.
HRESULT create_environment(EnvironmentRequest request,
                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace nimbo::standin
