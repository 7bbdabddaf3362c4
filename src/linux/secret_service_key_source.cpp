#include "linux/secret_service_key_source.hpp"

#include <libsecret/secret.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "app_identity.hpp"
#include "settings/base64.hpp"

namespace korvane {

namespace {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectRef = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

struct ItemListFree {
    void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
using ItemList = std::unique_ptr<GList, ItemListFree>;

struct SecretValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using SecretValueRef = std::unique_ptr<SecretValue, SecretValueUnref>;

constexpr const char* kPurposeAttribute = "purpose";
constexpr const char* kPurpose = "api-key-protection";
constexpr const char* kItemLabel = "Korvane API key protection";

const SecretSchema& key_schema() {
    static const SecretSchema schema = [] {
        SecretSchema built{};
        static const std::string name = std::string(kAppIdentifier) + ".ApiKeyProtection";
        built.name = name.c_str();
        built.flags = SECRET_SCHEMA_NONE;
        built.attributes[0] = {kPurposeAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return built;
    }();
    return schema;
}

std::string error_text(const ErrorPtr& error, const char* otherwise) {
    return std::string("Secret Service: ") + (error ? error->message : otherwise);
}

// What the Secret Service holds for us.
struct StoredState {
    std::vector<UserKey> keys;         // from unlocked items
    bool has_unreadable_item = false;  // locked or damaged: present, but not usable now
};

Attributes key_attributes() {
    return Attributes(secret_attributes_build(&key_schema(), kPurposeAttribute, kPurpose, nullptr));
}

Result<GObjectRef<SecretService>> open_service(GCancellable* cancellable) {
    GError* raw_error = nullptr;
    GObjectRef<SecretService> service(
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, &raw_error));
    const ErrorPtr error(raw_error);
    if (!service) return fail(error_text(error, "no service"));
    return service;
}

Result<StoredState> search_stored_keys(SecretService* service, GCancellable* cancellable) {
    // Without SECRET_SEARCH_UNLOCK a locked item is left locked: no password prompt. (A locked
    // keyring may also hide its items from the search altogether.)
    const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS);
    GError* raw_error = nullptr;
    const ItemList items(secret_service_search_sync(service, &key_schema(), key_attributes().get(),
                                                    flags, cancellable, &raw_error));
    const ErrorPtr error(raw_error);
    if (error) return fail(error_text(error, "search failed"));

    StoredState state;
    for (GList* node = items.get(); node != nullptr; node = node->next) {
        auto* const item = static_cast<SecretItem*>(node->data);
        const SecretValueRef value(secret_item_get_locked(item) ? nullptr
                                                                : secret_item_get_secret(item));
        const char* const text = value ? secret_value_get_text(value.get()) : nullptr;
        const auto bytes = text ? base64_decode(text) : std::nullopt;
        if (!bytes || bytes->size() != UserKey{}.size()) {
            state.has_unreadable_item = true;
            continue;
        }
        UserKey key{};
        std::copy(bytes->begin(), bytes->end(), key.begin());
        state.keys.push_back(key);
    }
    return state;
}

// Adds a new item and never replaces one: a keyring that was locked during the search may hold a key
// already, and values protected with it must stay readable.
Status store_key(SecretService* service, const UserKey& key, GCancellable* cancellable) {
    const std::string text = base64_encode(key);
    GError* raw_error = nullptr;
    const GObjectRef<SecretCollection> collection(secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, &raw_error));
    ErrorPtr error(raw_error);
    if (error) return fail(error_text(error, "no default collection"));
    if (!collection) {
        // No default collection yet, so nothing to replace; this call also creates the collection.
        const gboolean stored = secret_password_store_sync(
            &key_schema(), SECRET_COLLECTION_DEFAULT, kItemLabel, text.c_str(), cancellable,
            &raw_error, kPurposeAttribute, kPurpose, nullptr);
        error.reset(raw_error);
        if (!stored) return fail(error_text(error, "the key was not stored"));
        return success();
    }
    const SecretValueRef value(secret_value_new(text.c_str(), -1, "text/plain"));
    const GObjectRef<SecretItem> item(secret_item_create_sync(
        collection.get(), &key_schema(), key_attributes().get(), kItemLabel, value.get(),
        SECRET_ITEM_CREATE_NONE, cancellable, &raw_error));
    error.reset(raw_error);
    if (!item) return fail(error_text(error, "the key was not stored"));
    return success();
}

// The state one bounded call shares with the thread that runs it. The thread may outlive the
// caller (a call blocked on a prompt), so it owns a share of this and touches nothing else of ours.
template <class T>
struct BoundedCall {
    std::mutex mutex;
    std::condition_variable finished;
    std::optional<Result<T>> outcome;
    const GObjectRef<GCancellable> cancellable{g_cancellable_new()};
};

std::string time_limit_text(std::chrono::milliseconds limit) {
    if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + " s";
    return std::to_string(limit.count()) + " ms";
}

// Runs a blocking libsecret job on a thread of its own and waits at most `limit` for it. On time-out
// the job is cancelled (libsecret does not always honour that) and left to end by itself.
template <class T>
Result<T> run_bounded(std::function<Result<T>(GCancellable*)> job, std::chrono::milliseconds limit) {
    auto call = std::make_shared<BoundedCall<T>>();
    try {
        std::thread([call, job = std::move(job)] {
            std::optional<Result<T>> outcome;
            try {
                outcome.emplace(job(call->cancellable.get()));
            } catch (...) {
                outcome.emplace(fail("Secret Service: the call failed"));
            }
            const std::lock_guard<std::mutex> hold(call->mutex);
            call->outcome = std::move(outcome);
            call->finished.notify_all();
        }).detach();
    } catch (const std::system_error& error) {
        return fail(std::string("Secret Service: cannot start the call: ") + error.what());
    }
    std::unique_lock<std::mutex> hold(call->mutex);
    if (!call->finished.wait_for(hold, limit, [&] { return call->outcome.has_value(); })) {
        g_cancellable_cancel(call->cancellable.get());
        return fail("Secret Service: no answer within " + time_limit_text(limit));
    }
    return std::move(*call->outcome);
}

}  // namespace

Result<UserKey> SecretServiceKeySource::get_or_create() {
    return run_bounded<UserKey>(
        [](GCancellable* cancellable) -> Result<UserKey> {
            const auto service = open_service(cancellable);
            if (!service) return fail(service.error());
            auto stored = search_stored_keys(service->get(), cancellable);
            if (!stored) return fail(stored.error());
            if (!stored->keys.empty()) return stored->keys.front();
            if (stored->has_unreadable_item) {
                return fail("Secret Service: the stored key is locked or damaged");
            }
            const auto key = make_random_user_key();
            if (!key) return fail(key.error());
            if (auto saved = store_key(service->get(), *key, cancellable); !saved) {
                return fail(saved.error());
            }
            return *key;
        },
        time_limit_);
}

StoredKeys SecretServiceKeySource::stored_keys() {
    auto read = run_bounded<StoredKeys>(
        [](GCancellable* cancellable) -> Result<StoredKeys> {
            const auto service = open_service(cancellable);
            if (!service) return fail(service.error());
            auto stored = search_stored_keys(service->get(), cancellable);
            if (!stored) return fail(stored.error());
            // A locked key cannot be read without a prompt, yet it may be the one a value needs.
            StoredKeys keys{std::move(stored->keys), {}};
            if (stored->has_unreadable_item) keys.unavailable = "Secret Service: a stored key is locked or damaged";
            return keys;
        },
        time_limit_);
    if (!read) return {{}, read.error()};
    return std::move(read).value();
}

}  // namespace korvane
