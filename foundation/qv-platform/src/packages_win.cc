// The package calls of packages_internal.h, machine.h and process.h through
// the runtime's package manager (Windows.Management.Deployment.PackageManager)
// and the app-model functions of kernel32.
#include <windows.h>
// windows.h first: the runtime and COM declarations build on it.
#include <activation.h>
#include <inspectable.h>
#include <objidl.h>

#include <atomic>
#include <memory>
#include <utility>

#include "internal_win.h"
#include "packages_internal.h"
#include "process_internal.h"
#include "winrt_win.h"
#include "qv/platform/machine.h"
#include "qv/platform/process.h"

namespace qv::platform {

namespace {

using internal::Com;
using internal::query;
using internal::RtString;

// The interfaces this file calls, declared in their vtable order. Slots it
// never calls are placeholders: only their position matters.
struct PackageVersionAbi {
  // The runtime fills this structure through a pointer, so the order and the 16-bit width of the
  // parts are fixed.
  UINT16 major, minor, build, revision;
};

// get_Architecture is not called here, but dropping it would move the later getters up one slot,
// and get_ResourceId would then call the architecture getter.
struct IPackageIdAbi : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Name(HSTRING* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Version(PackageVersionAbi* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Architecture(INT32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ResourceId(HSTRING* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Publisher(HSTRING* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PublisherId(HSTRING* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FullName(HSTRING* value) = 0;
};

// Only the first slot is declared. Slots after the last one used can be left out, since nothing
// here creates or implements the interface.
struct IPackageAbi : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Id(IPackageIdAbi** value) = 0;
};

struct IPackage6Abi : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE GetAppInstallerInfo(IInspectable** value) = 0;
};

// The three location getters only hold the places in front of get_InstalledPath.
struct IPackage8Abi : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_EffectiveExternalLocation(IInspectable** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MachineExternalLocation(IInspectable** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UserExternalLocation(IInspectable** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_InstalledPath(HSTRING* value) = 0;
};

// IIterator<T> and IIterable<T> of runtime class instances. The collections
// arrive as these from the calls below; no QueryInterface asks for them.
template <class T>
struct IteratorAbi : IInspectable {
  // Hands out a reference that the caller owns, so it must be received in a holder that releases
  // it.
  virtual HRESULT STDMETHODCALLTYPE get_Current(T** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_HasCurrent(::boolean* value) = 0;
  // Reports whether there is a current element after the move, so one flag can serve for both this
  // call and get_HasCurrent, as in package_volumes.
  virtual HRESULT STDMETHODCALLTYPE MoveNext(::boolean* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMany(UINT32 capacity, T** items, UINT32* actual) = 0;
};

template <class T>
struct IterableAbi : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE First(IteratorAbi<T>** value) = 0;
};

struct IPackageVolumeAbi : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_IsOffline(::boolean* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsSystemVolume(::boolean* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MountPoint(HSTRING* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Name(HSTRING* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PackageStorePath(HSTRING* value) = 0;
};

// The methods declared without parameters do not have their true signatures. Before calling one,
// declare its real parameters; calling it as it stands would pass no arguments to a function that
// expects them.
struct IPackageManagerAbi : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE AddPackageAsync() = 0;
  virtual HRESULT STDMETHODCALLTYPE UpdatePackageAsync() = 0;
  virtual HRESULT STDMETHODCALLTYPE RemovePackageAsync() = 0;
  virtual HRESULT STDMETHODCALLTYPE StagePackageAsync() = 0;
  virtual HRESULT STDMETHODCALLTYPE RegisterPackageAsync() = 0;
  virtual HRESULT STDMETHODCALLTYPE FindPackages() = 0;
  virtual HRESULT STDMETHODCALLTYPE FindPackagesByUserSecurityId() = 0;
  virtual HRESULT STDMETHODCALLTYPE FindPackagesByNamePublisher() = 0;
  virtual HRESULT STDMETHODCALLTYPE FindPackagesByUserSecurityIdNamePublisher(
      HSTRING user_sid, HSTRING name, HSTRING publisher, IterableAbi<IPackageAbi>** packages) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindUsers() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetPackageState() = 0;
  virtual HRESULT STDMETHODCALLTYPE FindPackageByPackageFullName() = 0;
  virtual HRESULT STDMETHODCALLTYPE CleanupPackageForUserAsync() = 0;
  virtual HRESULT STDMETHODCALLTYPE FindPackagesByPackageFamilyName() = 0;
  virtual HRESULT STDMETHODCALLTYPE FindPackagesByUserSecurityIdPackageFamilyName() = 0;
  virtual HRESULT STDMETHODCALLTYPE FindPackageByUserSecurityIdPackageFullName(
      HSTRING user_sid, HSTRING full_name, IPackageAbi** package) = 0;
};

// A separate interface of the same manager object, reached by a query from IPackageManagerAbi; it
// does not extend that interface's table.
struct IPackageManager3Abi : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE AddPackageVolumeAsync() = 0;
  virtual HRESULT STDMETHODCALLTYPE AddPackageToVolumeAsync() = 0;
  virtual HRESULT STDMETHODCALLTYPE ClearPackageStatus() = 0;
  virtual HRESULT STDMETHODCALLTYPE RegisterPackageWithAppDataVolumeAsync() = 0;
  virtual HRESULT STDMETHODCALLTYPE FindPackageVolumeByName() = 0;
  virtual HRESULT STDMETHODCALLTYPE
  FindPackageVolumes(IterableAbi<IPackageVolumeAbi>** volumes) = 0;
};

// Each identifier must be paired with the structure declared for it above. A query checks the
// identifier only, so a wrong pairing would succeed and then call the wrong slots.
constexpr GUID kIidPackageManager = {
    0x9A7D4B65, 0x5E8F, 0x4FC7, {0xA2, 0xE5, 0x7F, 0x69, 0x25, 0xCB, 0x8B, 0x53}};
constexpr GUID kIidPackageManager3 = {
    0xDAAD9948, 0x36F1, 0x41A7, {0x91, 0x88, 0xBC, 0x26, 0x3E, 0x0D, 0xCB, 0x72}};
constexpr GUID kIidPackage6 = {
    0x8B1AD942, 0x12D7, 0x4754, {0xAE, 0x4E, 0x63, 0x8C, 0xBC, 0x0E, 0x3A, 0x2E}};
constexpr GUID kIidPackage8 = {
    0x2C584F7B, 0xCE2A, 0x4BE6, {0xA0, 0x93, 0x77, 0xCF, 0xBB, 0x2A, 0x7E, 0xA1}};
constexpr GUID kIidActivationFactory = {
    0x00000035, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kIidAgileObject = {
    0x94EA2B94, 0xE9CC, 0x49E0, {0xC0, 0xFF, 0xEE, 0x64, 0xCA, 0x8F, 0x5B, 0x90}};

constexpr wchar_t kPackageManagerClass[] = L"Windows.Management.Deployment.PackageManager";
constexpr HRESULT kClassNotRegistered = static_cast<HRESULT>(0x80040154);  // REGDB_E_CLASSNOTREG
constexpr std::uint32_t kProcNotFound = 127;

// HRESULT is signed; the cast keeps its bits, so a failure code such as 0x80070005 is carried
// unchanged.
WindowsError hresult_error(HRESULT hr) {
  return WindowsError::from_hresult(static_cast<std::uint32_t>(hr));
}

// Texts given to the package manager; the empty text is the null string.
Result<RtString, WindowsError> runtime_string(std::wstring_view text) {
  // A constructor cannot return the failure to create the string, so the holder keeps a status
  // that must be tested before use.
  RtString out(text);
  if (FAILED(out.status())) return Err(hresult_error(out.status()));
  return out;
}
Result<RtString, WindowsError> runtime_string(std::string_view utf8) {
  return runtime_string(std::wstring_view(internal::widen(utf8)));
}

// The package manager's factory, once it has served and said it is agile.
std::atomic<IActivationFactory*> agile_factory{nullptr};

// Carries the factory together with its source: `cached` means it came from agile_factory, so
// keep_if_agile has nothing left to do.
struct Factory {
  Com<IActivationFactory> factory;
  bool cached = false;
};

Result<Factory, HRESULT> package_manager_factory() {
  Factory out;
  if (IActivationFactory* cached = agile_factory.load(std::memory_order_acquire)) {
    // This reference is for the holder handed out; agile_factory keeps its own. The published
    // pointer is never replaced or released, so it cannot disappear between the load and this
    // line.
    cached->AddRef();
    out.factory = Com<IActivationFactory>(cached);
    out.cached = true;
    return out;
  }
  // Until a factory is published, each call asks the runtime for one. Several threads may do so at
  // once, and each then works with its own.
  const HRESULT hr = internal::activation_factory(kPackageManagerClass, kIidActivationFactory,
                                                  out.factory.put_void());
  if (FAILED(hr)) return Err(hr);
  return out;
}

// Publishes an agile factory after its first successful use.
void keep_if_agile(const Factory& f) {
  if (f.cached) return;
  Com<IUnknown> agile;
  // IAgileObject marks an object that may be called from any apartment. A factory without it is
  // used for the current call and not shared, because other threads may live in another apartment.
  if (FAILED(query(f.factory, kIidAgileObject, agile))) return;
  IActivationFactory* expected = nullptr;
  // The shared pointer's reference is taken before the exchange, since other threads can use the
  // pointer as soon as it is published. If the exchange fails, the reference is given back below.
  f.factory->AddRef();
  if (!agile_factory.compare_exchange_strong(expected, f.factory.get(),
                                             std::memory_order_acq_rel)) {
    f.factory->Release();  // another thread published one first
  }
}

// Keeps the plain HRESULT so that each caller can decide what a missing class means: the finds
// treat it as no package, while package_volumes reports it as an error.
struct ManagerError {
  HRESULT hr;
  // The runtime has no package manager class at all (as under wine).
  bool no_package_manager() const { return hr == kClassNotRegistered; }
};

// A new package manager instance per call.
Result<Com<IPackageManagerAbi>, ManagerError> package_manager() {
  auto factory = package_manager_factory();
  if (!factory) return Err(ManagerError{factory.error()});
  Com<IInspectable> instance;
  HRESULT hr = factory->factory->ActivateInstance(instance.put());
  // A missing class can show up here or already at the factory; both reach the caller as the same
  // kind of error.
  if (FAILED(hr)) return Err(ManagerError{hr});
  Com<IPackageManagerAbi> manager;
  hr = query(instance, kIidPackageManager, manager);
  if (FAILED(hr)) return Err(ManagerError{hr});
  // Comes after activation and the interface query, so a factory whose instances cannot be used is
  // never published.
  keep_if_agile(*factory);
  return manager;
}

// The first element of a collection; none (an empty holder) when the
// iterator has no current element or cannot advance past it.
template <class T>
Result<Com<T>, WindowsError> first_element(IterableAbi<T>* collection) {
  Com<IteratorAbi<T>> it;
  HRESULT hr = collection->First(it.put());
  if (FAILED(hr)) return Err(hresult_error(hr));
  // A call that succeeds without giving an object is reported as an error with HRESULT 0, here and
  // in the functions below.
  if (!it) return Err(WindowsError::from_hresult(0));
  ::boolean has = 0;
  if (FAILED(it->get_HasCurrent(&has)) || !has) return Com<T>();
  Com<T> element;
  if (FAILED(it->get_Current(element.put()))) return Com<T>();
  ::boolean more = 0;
  // The element is already in hand; only failure of the move matters. For a collection of one, the
  // move succeeds with `more` false and the element is returned.
  if (FAILED(it->MoveNext(&more))) return Com<T>();
  return element;
}

}  // namespace

// Holds the runtime's own package object rather than a copy of its data, so each getter asks the
// system again and can fail each time.
struct Package::Impl {
  Com<IPackageAbi> package;
};

namespace {

Package object_of(Com<IPackageAbi> package) {
  auto impl = std::make_shared<Package::Impl>();
  impl->package = std::move(package);
  return Package(std::move(impl));
}

// Fetches the identity anew for each read. Its failure fails the caller's whole call, which
// package_id_text keeps apart from the failure of a single field.
Result<Com<IPackageIdAbi>, WindowsError> identity_of(const Package& package) {
  Com<IPackageIdAbi> id;
  HRESULT hr = package.impl().package->get_Id(id.put());
  if (FAILED(hr)) return Err(hresult_error(hr));
  if (!id) return Err(WindowsError::from_hresult(0));
  return id;
}

}  // namespace

Result<Package, WindowsError> find_user_package(std::string_view full_name) {
  auto manager = package_manager();
  if (!manager) {
    // Without the class no package is installed: the answer for a missing one.
    if (manager.error().no_package_manager()) return Err(WindowsError::from_hresult(0));
    return Err(hresult_error(manager.error().hr));
  }
  QV_ASSIGN_OR_RETURN(auto name, runtime_string(full_name));
  Com<IPackageAbi> package;
  // The null user SID stands for the current user.
  HRESULT hr =
      (*manager)->FindPackageByUserSecurityIdPackageFullName(nullptr, name.get(), package.put());
  if (FAILED(hr)) return Err(hresult_error(hr));
  // An unknown full name can come back as success with no object, so the pointer must be tested as
  // well as the HRESULT.
  if (!package) return Err(WindowsError::from_hresult(0));
  return object_of(std::move(package));
}

// Differs from find_user_package in the answer for a miss: no match, or no package manager class
// at all, is a success with an empty value.
Result<std::optional<Package>, WindowsError> first_package_by_name_and_publisher(
    std::string_view name, std::string_view publisher) {
  auto manager = package_manager();
  if (!manager) {
    if (manager.error().no_package_manager()) return std::optional<Package>();
    return Err(hresult_error(manager.error().hr));
  }
  QV_ASSIGN_OR_RETURN(auto name_text, runtime_string(name));
  QV_ASSIGN_OR_RETURN(auto publisher_text, runtime_string(publisher));
  Com<IterableAbi<IPackageAbi>> packages;
  HRESULT hr = (*manager)->FindPackagesByUserSecurityIdNamePublisher(
      nullptr, name_text.get(), publisher_text.get(), packages.put());
  if (FAILED(hr)) return Err(hresult_error(hr));
  if (!packages) return Err(WindowsError::from_hresult(0));
  // Just the first match is wanted. An iterator that cannot give it counts as no match, while a
  // failure to get the iterator is returned as an error.
  QV_ASSIGN_OR_RETURN(auto first, first_element(packages.get()));
  if (!first) return std::optional<Package>();
  return std::optional<Package>(object_of(std::move(first)));
}

Result<PackageIdText, WindowsError> package_id_text(const Package& package, PackageIdField field) {
  QV_ASSIGN_OR_RETURN(auto id, identity_of(package));
  RtString text;
  // Stays in place when the field matches no case, so such a value ends as a read error and not as
  // empty text that looks valid.
  HRESULT hr = E_INVALIDARG;
  switch (field) {
    case PackageIdField::kName:
      hr = id->get_Name(text.put());
      break;
    case PackageIdField::kPublisher:
      hr = id->get_Publisher(text.put());
      break;
    case PackageIdField::kResourceId:
      hr = id->get_ResourceId(text.put());
      break;
    case PackageIdField::kPublisherId:
      hr = id->get_PublisherId(text.put());
      break;
    case PackageIdField::kFullName:
      hr = id->get_FullName(text.put());
      break;
  }
  // The call itself succeeds; the failure travels in read_error so that the caller can go on with
  // the other fields.
  if (FAILED(hr)) return PackageIdText{std::string(), hresult_error(hr)};
  return PackageIdText{text.utf8(), std::nullopt};
}

Result<std::array<std::uint16_t, 4>, WindowsError> package_id_version(const Package& package) {
  QV_ASSIGN_OR_RETURN(auto id, identity_of(package));
  PackageVersionAbi v{};
  HRESULT hr = id->get_Version(&v);
  // Unlike the text fields, the version has no separate read error: a failure here fails the whole
  // call.
  if (FAILED(hr)) return Err(hresult_error(hr));
  return std::array<std::uint16_t, 4>{v.major, v.minor, v.build, v.revision};
}

Result<std::string, WindowsError> package_installed_path(const Package& package) {
  Com<IPackage8Abi> package8;
  // The folder getter belongs to a later interface of the same object, so on a system without it
  // the query fails and its HRESULT is returned.
  HRESULT hr = query(package.impl().package, kIidPackage8, package8);
  if (FAILED(hr)) return Err(hresult_error(hr));
  RtString path;
  hr = package8->get_InstalledPath(path.put());
  if (FAILED(hr)) return Err(hresult_error(hr));
  return path.utf8();
}

Result<bool, WindowsError> package_app_installer_info(const Package& package) {
  Com<IPackage6Abi> package6;
  HRESULT hr = query(package.impl().package, kIidPackage6, package6);
  if (FAILED(hr)) return Err(hresult_error(hr));
  Com<IInspectable> info;
  hr = package6->GetAppInstallerInfo(info.put());
  if (FAILED(hr)) return Err(hresult_error(hr));
  // The information object is only tested for presence. None means that the package did not come
  // from an App Installer file, which is an answer and not an error.
  return static_cast<bool>(info);
}

Result<std::uint32_t, WindowsError> staged_package_origin(std::string_view package_full_name) {
  using GetOrigin = LONG(WINAPI*)(PCWSTR full_name, INT32 * origin);
  // Looked up by name once, so the program still starts on a system whose kernel32 lacks the
  // function; each call there returns kProcNotFound.
  static const auto get = reinterpret_cast<GetOrigin>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetStagedPackageOrigin")));
  if (!get) return Err(WindowsError::from_win32(kProcNotFound));
  const std::wstring name = internal::widen(package_full_name);
  INT32 origin = 0;
  const LONG rc = get(name.c_str(), &origin);
  // The function returns a Win32 code, which is turned into an HRESULT first: 1168 becomes
  // 0x80070490. Callers therefore see an HRESULT and not the bare code.
  if (rc != 0)
    return Err(WindowsError::from_hresult(hresult_from_win32(static_cast<std::uint32_t>(rc))));
  // The raw value is passed on without a range check; a negative one becomes a large number, which
  // msix_package_origin refuses.
  return static_cast<std::uint32_t>(origin);
}

Result<std::vector<PackageVolume>, WindowsError> package_volumes() {
  auto manager = package_manager();
  // A missing package manager class is an error here, with no special case as in the finds: the
  // caller learns that volumes could not be listed instead of seeing an empty list.
  if (!manager) return Err(hresult_error(manager.error().hr));
  Com<IPackageManager3Abi> manager3;
  HRESULT hr = query(*manager, kIidPackageManager3, manager3);
  if (FAILED(hr)) return Err(hresult_error(hr));
  Com<IterableAbi<IPackageVolumeAbi>> volumes;
  hr = manager3->FindPackageVolumes(volumes.put());
  if (FAILED(hr)) return Err(hresult_error(hr));
  if (!volumes) return Err(WindowsError::from_hresult(0));
  Com<IteratorAbi<IPackageVolumeAbi>> it;
  hr = volumes->First(it.put());
  if (FAILED(hr)) return Err(hresult_error(hr));
  std::vector<PackageVolume> out;
  // A missing iterator counts as an empty list, although a missing collection is an error above.
  if (!it) return out;
  ::boolean has = 0;
  // The list ends where the iterator stops giving volumes.
  for (hr = it->get_HasCurrent(&has); SUCCEEDED(hr) && has; hr = it->MoveNext(&has)) {
    // Declared inside the loop so that each volume is released before the next one is fetched.
    Com<IPackageVolumeAbi> volume;
    // Ends the list early but keeps the volumes already read. The caller gets a success and cannot
    // see that the list was cut short.
    if (FAILED(it->get_Current(volume.put())) || !volume) break;
    PackageVolume entry;
    ::boolean offline = 0;
    // A failed read is stored in the entry and not returned, so one bad volume does not hide the
    // others. The store path is then not asked for, and the entry keeps its defaults apart from
    // the error.
    if (HRESULT read = volume->get_IsOffline(&offline); FAILED(read)) {
      entry.offline_error = hresult_error(read);
    } else if (offline) {
      entry.offline = true;  // its store path is of no use
    } else {
      RtString store;
      if (HRESULT path = volume->get_PackageStorePath(store.put()); FAILED(path)) {
        entry.store_path_error = hresult_error(path);
      } else {
        entry.package_store_path = store.utf8();
      }
    }
    out.push_back(std::move(entry));
  }
  return out;
}

Result<std::optional<std::string>, WindowsError> system_package_full_name(
    const ProcessHandle& process) {
  using GetFullName = LONG(WINAPI*)(HANDLE process, UINT32 * length, PWSTR name);
  static const auto get = reinterpret_cast<GetFullName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetPackageFullName")));
  // A system without the app model has no packaged process.
  if (!get) return std::optional<std::string>();
  HANDLE h = ProcessAccess::get(process);
  UINT32 length = 0;
  // Asks for the length with no buffer. A packaged process answers with "insufficient buffer" and
  // sets the length, so that code is expected here and let through below.
  std::uint32_t hr = hresult_from_win32(static_cast<std::uint32_t>(get(h, &length, nullptr)));
  // The system's way of saying that the process has no package, which becomes an empty value.
  if (hr == hresult::kNoPackage) return std::optional<std::string>();
  if (hr != 0 && hr != hresult_from_win32(win32::kInsufficientBuffer)) {
    return Err(WindowsError::from_hresult(hr));
  }
  // The length counts the terminating null, so for a name of 9 characters the buffer holds 10.
  std::wstring name(length, L'\0');
  hr = hresult_from_win32(static_cast<std::uint32_t>(get(h, &length, name.data())));
  if (hr != 0) return Err(WindowsError::from_hresult(hr));
  // Cuts the text at the first null; otherwise the terminator would stay in the string and the
  // name would not equal the same name from elsewhere.
  const auto end = name.find(L'\0');
  if (end != std::wstring::npos) name.resize(end);
  return std::optional<std::string>(internal::narrow(name));
}

// The package identity belongs to the process here, not to its image path.
Result<std::optional<std::string>, WindowsError> system_package_full_name(
    const ProcessHandle& process, std::string_view) {
  return system_package_full_name(process);
}

}  // namespace qv::platform
