#include "support/TestHome.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include <sys/stat.h>

namespace kv::test {

namespace {

[[noreturn]] void giveUp(const std::string& what)
{
    std::fprintf(stderr, "test home: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

void makeFolder(const std::string& path, mode_t mode)
{
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error || ::chmod(path.c_str(), mode) != 0)
        giveUp("cannot make " + path);
}

void set(const char* name, const std::string& value)
{
    if (::setenv(name, value.c_str(), 1) != 0)
        giveUp(std::string("cannot set ") + name);
}

}  // namespace

TestHome::TestHome()
{
    // A program started by a test (a death test runs the test program
    // again) keeps the home it was given.
    if (const char* inherited = std::getenv(kVariable);
        inherited && *inherited && std::filesystem::is_directory(inherited)) {
        m_root = inherited;
        return;
    }
    const char* systemTemp = std::getenv("TMPDIR");
    std::string pattern = std::string(systemTemp && *systemTemp ? systemTemp : "/tmp") + "/kv-test-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data()))
        giveUp("cannot make a folder from " + pattern);
    m_root = name.data();
    m_owned = true;
    // Others may pass through (tests run a program as another user on a
    // catalogue in the temporary folder) but not list it; the home is private.
    makeFolder(m_root, 0711);
    const std::string home = m_root + "/home";
    makeFolder(home, 0700);
    makeFolder(home + "/.config", 0700);
    makeFolder(home + "/.local/share", 0700);
    makeFolder(home + "/.local/state", 0700);
    makeFolder(home + "/.cache", 0700);
    makeFolder(m_root + "/config-dirs", 0700);
    makeFolder(m_root + "/runtime", 0700);
    makeFolder(m_root + "/tmp", 0711);
    set("HOME", home);
    set("XDG_CONFIG_HOME", home + "/.config");
    set("XDG_DATA_HOME", home + "/.local/share");
    set("XDG_STATE_HOME", home + "/.local/state");
    set("XDG_CACHE_HOME", home + "/.cache");
    // Settings of the whole machine are not read either.
    set("XDG_CONFIG_DIRS", m_root + "/config-dirs");
    set("XDG_RUNTIME_DIR", m_root + "/runtime");
    set("TMPDIR", m_root + "/tmp");
    set(kVariable, m_root);
}

TestHome::~TestHome()
{
    if (!m_owned)
        return;
    std::error_code error;
    if (std::filesystem::remove_all(m_root, error) != static_cast<std::uintmax_t>(-1) && !error)
        return;
    // A folder a test left without write or search rights: give them back.
    for (auto it = std::filesystem::recursive_directory_iterator(m_root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->is_directory(error))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(m_root, error);
}

}  // namespace kv::test
