// File: qv/platform/emulation.h
//
// Set-up of the machine that the POSIX back end emulates, for tests and the
// stand-in peers only: the target qv-platform-emulation, which production
// code does not link, so nothing but a test can choose the machine's state,
// trust a signer or move a process into another session. Only the POSIX
// back end implements it; tests of the Win32 back end set up the real
// machine with their own support code.
//
// The layer keeps machine state (registry hives, installer data, packages;
// in test builds also the code-signing trust anchors) in one state
// directory, and pipe sockets in one private pipe directory. A process takes
// both from the per-user defaults, found from the password database; a test
// selects them here before it starts. In builds configured with
// QV_TEST_MACHINE=ON (the test and demo scripts) child processes inherit them
// through the environment (QV_PLATFORM_STATE_DIR, QV_PLATFORM_PIPE_DIR), and
// the user's folders follow HOME and the XDG variables; a normal build
// ignores every one of those variables.
//
//   qv::platform::set_state_directory(tmp / "machine");
//   qv::platform::set_pipe_directory(tmp / "pipes");
//   (void)qv::platform::add_trust_anchor(ca.certificate_pem());
//
// Nothing here turns a check off: a state directory only supplies data, and
// the pipe directory must still be private to the user.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/platform/known_folders.h"
#include "qv/platform/machine.h"
#include "qv/platform/packages.h"
#include "qv/platform/user_id.h"
#include "qv/platform/version_info.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::platform {

// Selects the state directory for this process (and, through the
// environment, for the processes it starts).
void set_state_directory(const std::filesystem::path& dir);
// [test builds: QV_PLATFORM_STATE_DIR, else $XDG_STATE_HOME/quorvane/machine,
// else] ~/.local/state/quorvane/machine (the home folder of the password
// database; in test builds $HOME).
std::filesystem::path state_directory();

// Selects the directory that holds the pipe sockets (created 0700 when absent).
void set_pipe_directory(const std::filesystem::path& dir);
// [test builds: QV_PLATFORM_PIPE_DIR, else $XDG_RUNTIME_DIR/quorvane-pipes;
// normal builds: /run/user/<uid>/quorvane-pipes when that folder is the
// user's and private; else] /tmp/quorvane-pipes-<uid>.
std::filesystem::path pipe_directory();

// Removes what the POSIX back end keeps of a pipe name (its socket file), for
// a process that ends without dropping its listeners.
void remove_pipe_file(std::string_view pipe_name);

// Makes the layer report `session` as the login session of process `pid`.
// Only a session other than this process's own is accepted, so a test can
// place a peer in a foreign session but never join a foreign one to ours.
// Returns false when `session` is this process's own session.
bool assign_foreign_session(std::uint32_t pid, std::uint32_t session);
void clear_session_assignments();

// The user that the back end names by `text` (a user number), so a test can
// name a user other than its own; nullopt when the text is not of that form.
std::optional<UserId> user_id_from_text(std::string_view text);

// Appends a PEM certificate to the emulated machine's trust anchors.
Status<WindowsError> add_trust_anchor(std::string_view pem);
// Records a detached signature (DER) of the file at `path` in the emulated
// machine's catalog. It vouches for nothing by itself: it is verified over
// the file's bytes against the trust anchors like `<path>.sig`.
Status<WindowsError> add_catalog_signature(std::string_view path,
                                           const std::vector<std::uint8_t>& der);
// Appends a PEM certificate to the emulated machine's TLS trust anchors
// (tls_trust.h); only a build with QV_TEST_MACHINE=ON has them.
Status<WindowsError> add_tls_trust_anchor(std::string_view pem);
// Writes (replacing) a text of the emulated machine's trust folder, read by
// machine_trust_text (tls_trust.h).
Status<WindowsError> set_machine_trust_text(std::string_view file_name, std::string_view text);
// Adds a PEM CRL to the emulated machine's revocation data.
Status<WindowsError> add_revocation_list(std::string_view pem);

// Gives the executable at `path` the version resource `block` (replacing
// one it had), read back by the version reads (version_info.h).
Status<WindowsError> write_file_version_info(std::string_view path, const VersionBlock& block);

// Installer data of the emulated machine (see machine.h for its readers).
// A volume given a read error reads back as the package manager would
// yield it: nothing after the failing read.
Status<WindowsError> add_package_volume(const PackageVolume& volume);
// Adds or replaces (by full name) a package installed for the current user.
Status<WindowsError> install_package(const InstalledPackage& package);
// The packages installed, in the order they were first added.
Result<std::vector<InstalledPackage>, WindowsError> installed_packages();
// The package whose installed folder holds `image_path`; nullopt when none.
// (The package identity of a process, process_package_full_name, is the
// package of its image.)
Result<std::optional<InstalledPackage>, WindowsError> package_of_image(std::string_view image_path);
// Makes reading one identity field of the package of that full name fail
// with `hresult` (0 lets it be read again).
Status<WindowsError> fail_package_id_read(std::string_view full_name, PackageIdField field,
                                          std::uint32_t hresult);
Status<WindowsError> msi_register_component(std::string_view component_code,
                                            std::string_view product_code);
// Marks a package as installed from an App Installer file, or not.
Status<WindowsError> set_package_from_app_installer(std::string_view full_name,
                                                    bool from_app_installer);

// System facts of the emulated machine (machine.h reads them). 0 and ""
// clear a fact; a domain SID is kept as given, so a test can store one that
// does not parse.
Status<WindowsError> set_product_type(std::uint32_t type);
Status<WindowsError> set_dns_domain_name(std::string_view name);
Status<WindowsError> set_primary_domain_sid(std::string_view sid_text);
// The SID that names this process's user instead of the back end's own
// mapping of its user number ("" restores that).
Status<WindowsError> set_user_sid(std::string_view sid_text);
// Further groups of this process's user, as comma-separated SIDs ("" none):
// "S-1-5-32-544" makes it a member of Administrators, as the user of an
// elevated process is (effective_rights, security.h).
Status<WindowsError> set_user_group_sids(std::string_view sid_texts);

// Places a known folder of this machine at `folder` (known_folders.h).
Status<WindowsError> place_known_folder(KnownFolderId id, const std::filesystem::path& folder);

// Error-reporting exclusions: the HRESULT that later calls of
// add_error_report_exclusion give instead of recording (0: they record
// again), and the scope recorded for a path ("user" or "all").
Status<WindowsError> set_error_report_exclusion_result(std::uint32_t hresult);
std::optional<std::string> error_report_exclusion(std::string_view path);

}  // namespace qv::platform
