#pragma once
// Verifies an update package against its minisign signature and the configured public key. Both texts arrive
// as standard base64 of the minisign files: the key file (a comment line, then the key line) and the
// signature file (a comment line, the signature line, the "trusted comment: " line and the global signature).
// Signatures over the raw package ("Ed", the legacy form) and over its BLAKE2b-512 digest ("ED") are accepted.
// Pure computation on memory: any thread.

#include <string_view>

#include "common/error.h"

namespace pv::updater {

// Ok, or a text that names the failing step ("public key base64 decode failed: ...", "signature parse failed:
// Invalid encoding in minisign data", "signature verification failed: The signature verification failed", ...).
Status verify_update_signature(std::string_view package, std::string_view signature_text,
                               std::string_view public_key_text);

}  // namespace pv::updater
