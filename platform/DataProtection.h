#pragma once
// Secrets kept at rest (the camera passwords): sealed with libsodium's secretbox under a key that
// belongs to this user and this machine. The user's part is a random key file with mode 0600 in
// the user's configuration folder; the machine's part is /etc/machine-id, mixed into the key.
// The sealed form is printable text that begins with kProtectedMarker.
#include <QString>
#include <optional>

inline const QString kProtectedMarker = QStringLiteral("tarvo-sealed1:");

// The key file is trusted only when it is a regular file of the running user that no one else may
// read or change, 32 bytes long, in a folder of that user that no one else may write; otherwise
// sealing and opening refuse it with a message that names the file and the reason.

// The sealed text of a secret. Creates the key file on first use (another process creating it at
// the same moment is no error: its key is used). Raises Exception, naming the key file and never
// the secret, when the key cannot be read, created or trusted.
QString ProtectText(const QString& secret);

// The secret back from a stored value. A value without the marker is a secret stored as plain
// text and comes back unchanged. A sealed value that cannot be opened (another user's or
// machine's key, no key file, a key file that is not trusted, damaged text) gives nothing; when
// the key file was refused, *refusal gets the message why. Never raises.
std::optional<QString> UnprotectText(const QString& stored, QString* refusal = nullptr);

// Where the key file lives: <configuration folder>/tarvo-panel/secret.key, the configuration
// folder being $XDG_CONFIG_HOME when that is an absolute path, else <home>/.config, the home
// folder being $HOME when that is an absolute path, else the user's entry in the password
// database. Empty when no home folder is known.
QString ProtectionKeyFile();
// Tests: a folder that takes the place of <configuration folder>/tarvo-panel, and a file that
// takes the place of the machine identity; empty texts restore the real ones.
void SetProtectionKeyFolderOverride(const QString& folder);
void SetMachineIdFileOverride(const QString& file);
