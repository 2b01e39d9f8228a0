// The cryptographic primitives from the system's CNG provider (bcrypt.dll).
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <climits>

#include "platform/crypto.h"

namespace ztl::platform {
namespace {

bool succeeded(NTSTATUS status) { return status >= 0; }

// An algorithm provider, closed when the owner goes.
class Provider {
public:
    Provider(const wchar_t* algorithm, ULONG flags) {
        if (!succeeded(BCryptOpenAlgorithmProvider(&handle, algorithm, nullptr, flags)))
            handle = nullptr;
    }
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;
    ~Provider() {
        if (handle) BCryptCloseAlgorithmProvider(handle, 0);
    }
    BCRYPT_ALG_HANDLE get() const { return handle; }

private:
    BCRYPT_ALG_HANDLE handle = nullptr;
};

}  // namespace

bool randomBytes(unsigned char* bytes, std::size_t size) noexcept {
    if (size > ULONG_MAX) return false;
    return succeeded(
        BCryptGenRandom(nullptr, bytes, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

bool pbkdf2Sha256(std::string_view password, std::string_view salt, unsigned int iterations,
                  Digest& key) noexcept {
    if (password.size() > ULONG_MAX || salt.size() > ULONG_MAX) return false;
    const Provider hmac(BCRYPT_SHA256_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
    if (!hmac.get()) return false;
    // CNG takes no pointer for an empty input; any valid address does with a length of 0.
    static unsigned char none = 0;
    auto bytes = [](std::string_view text) {
        return text.empty() ? &none
                            : reinterpret_cast<unsigned char*>(const_cast<char*>(text.data()));
    };
    return succeeded(BCryptDeriveKeyPBKDF2(hmac.get(), bytes(password),
                                           static_cast<ULONG>(password.size()), bytes(salt),
                                           static_cast<ULONG>(salt.size()), iterations, key.data(),
                                           static_cast<ULONG>(key.size()), 0));
}

bool sha256(std::string_view data, Digest& digest) noexcept {
    if (data.size() > ULONG_MAX) return false;
    const Provider hash(BCRYPT_SHA256_ALGORITHM, 0);
    if (!hash.get()) return false;
    return succeeded(BCryptHash(
        hash.get(), nullptr, 0, reinterpret_cast<unsigned char*>(const_cast<char*>(data.data())),
        static_cast<ULONG>(data.size()), digest.data(), static_cast<ULONG>(digest.size())));
}

bool equalInConstantTime(std::string_view left, std::string_view right) noexcept {
    if (left.size() != right.size()) return false;
    // volatile keeps the compiler from ending the loop at the first difference.
    volatile unsigned char difference = 0;
    for (std::size_t i = 0; i < left.size(); ++i)
        difference = difference | static_cast<unsigned char>(left[i] ^ right[i]);
    return difference == 0;
}

}  // namespace ztl::platform
