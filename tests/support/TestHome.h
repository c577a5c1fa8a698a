#pragma once

#include <string>

namespace kv::test {

// A home of the test process's own: a new folder under the system's
// temporary directory holding HOME, the XDG folders and TMPDIR, so that
// nothing a test writes reaches the user's folders and test processes run
// side by side never meet. Programs the test starts inherit it. Removed
// when the object goes, unless it was inherited from the process that
// started this one (a death test's child).
class TestHome {
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    const std::string& root() const { return m_root; }

    // The variable that names the folder in the programs a test starts.
    static constexpr const char* kVariable = "KV_TEST_HOME";

private:
    std::string m_root;
    bool m_owned = false;
};

}  // namespace kv::test
