#pragma once
// The per-user key from a preferred source (the desktop's secret store) with a second one (the key
// file) for when the first fails. The first failure to give a key is logged once as a warning, and
// no new key is asked of the preferred source again while this object lives: a secret store that
// hung once (a locked keyring waiting on a prompt) would make every later save wait its full
// time-out too. Reading the stored keys asks both sources every time, since a key that only the
// preferred source holds may be readable again (a keyring unlocked since).

#include <mutex>
#include <string>

#include "settings/user_key_source.hpp"

namespace korvane {

class FallbackKeySource final : public UserKeySource {
public:
    // fallback_name says in the warning where the key is kept instead (the key file's path).
    FallbackKeySource(UserKeySource& preferred, UserKeySource& fallback, std::string fallback_name);

    Result<UserKey> get_or_create() override;
    // The preferred source's keys first, then the fallback's: a value protected while the preferred
    // source was unavailable stays readable once it is back. Unavailable when either source is.
    StoredKeys stored_keys() override;

private:
    // Notes the preferred source's failure; the warning is written the first time only.
    void give_up_preferred(const std::string& reason);

    UserKeySource& preferred_;
    UserKeySource& fallback_;
    std::string fallback_name_;
    // Held across the calls too, so that two threads never create two different keys.
    std::mutex mutex_;
    bool preferred_failed_ = false;
};

}  // namespace korvane
