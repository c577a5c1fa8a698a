#pragma once

#include "security/SecurityData.h"

namespace kv::test {

// The logged-on user's "Enforce Rating Restrictions" flag set for the life
// of the object, and restored after.
class EnforcedRatings {
public:
    explicit EnforcedRatings(bool enforced)
        : m_saved(security::SecurityData().EnforceRating)
    {
        security::SecurityData().EnforceRating = enforced;
    }
    ~EnforcedRatings() { security::SecurityData().EnforceRating = m_saved; }
    EnforcedRatings(const EnforcedRatings&) = delete;
    EnforcedRatings& operator=(const EnforcedRatings&) = delete;

private:
    bool m_saved;
};

}  // namespace kv::test
