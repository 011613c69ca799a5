/*
 * Checks when home_folder takes HOME and when it turns to the user database, by changing the
 * environment of the test process itself.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/environment.hpp"

namespace nimbo::platform {
namespace {

// Restores HOME as the test found it.
class HomeVariable {
  public:
    // The value is copied because a later setenv may invalidate the pointer from getenv.
    HomeVariable() {
        if (const char* home = std::getenv("HOME")) {
            saved_ = home;
        }
    }
    ~HomeVariable() {
        if (saved_) {
            setenv("HOME", saved_->c_str(), 1);
        } else {
            // An unset HOME is not the same as an empty one, so it is removed again.
            unsetenv("HOME");
        }
    }
    HomeVariable(const HomeVariable&) = delete;
    HomeVariable& operator=(const HomeVariable&) = delete;

  private:
    std::optional<std::string> saved_;
};

TEST(HomeFolder, IsHomeWhenAbsoluteElseTheUserDatabasesFolder) {
    // Its destructor also runs when an ASSERT leaves the test early.
    const HomeVariable restore;
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    const std::filesystem::path database(user->pw_dir);

    setenv("HOME", "/somewhere/else", 1);
    EXPECT_EQ(home_folder(), std::filesystem::path("/somewhere/else"));
    for (const char* unusable : {"relative/home", ""}) {
        setenv("HOME", unusable, 1);
        EXPECT_EQ(home_folder(), database) << unusable;
    }
    unsetenv("HOME");
    EXPECT_EQ(home_folder(), database);
}

}  // namespace
}  // namespace nimbo::platform
