/*
 * Chains two key sources. Creation goes to the preferred source until its first failure; after
 * that, every creation goes straight to the fallback. Reads always merge both sources. One mutex
 * serialises both operations and the failure flag they share.
 */
#include "settings/fallback_key_source.hpp"

#include <utility>

#include "util/log.hpp"

namespace korvane {

FallbackKeySource::FallbackKeySource(UserKeySource& preferred, UserKeySource& fallback,
                                     std::string fallback_name)
    : preferred_(preferred), fallback_(fallback), fallback_name_(std::move(fallback_name)) {}

void FallbackKeySource::give_up_preferred(const std::string& reason) {
    if (preferred_failed_) return;
    preferred_failed_ = true;
    log_target("korvane_lib::settings")
        ->warn("the secret store did not give the key ({}); the key that protects the API key "
               "is kept in {}",
               reason, fallback_name_);
}

Result<UserKey> FallbackKeySource::get_or_create() {
    const std::lock_guard<std::mutex> hold(mutex_);
    if (!preferred_failed_) {
        auto key = preferred_.get_or_create();
        if (key) return key;
        give_up_preferred(key.error());
    }
    return fallback_.get_or_create();
}

StoredKeys FallbackKeySource::stored_keys() {
    const std::lock_guard<std::mutex> hold(mutex_);
    StoredKeys keys = preferred_.stored_keys();
    // A damaged key file does not hide a key the preferred source has, nor the other way round.
    StoredKeys fallback_keys = fallback_.stored_keys();
    keys.keys.insert(keys.keys.end(), fallback_keys.keys.begin(), fallback_keys.keys.end());
    // The preferred source's reason wins. The fallback's reason is kept only when the preferred
    // source answered, so a single reason is reported even when both fail.
    if (keys.unavailable.empty()) keys.unavailable = std::move(fallback_keys.unavailable);
    return keys;
}

}  // namespace korvane
