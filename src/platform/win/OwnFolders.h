// Folders of this user's own, as the per-user folders of Windows are: made with mode 0700,
// used only when they belong to the user and are no link, and emptied through directory
// descriptors, so that an entry swapped for a link while a removal runs cannot send the
// removal elsewhere.
#pragma once

#include <filesystem>
#include <functional>

#include "platform/Exception.h"
#include "platform/FileDescriptor.h"

namespace zelvanto::platform::win {

// A folder that cannot be made or used safely.
class EFolderException : public Exception {
  public:
    using Exception::Exception;
};

// An open folder: its descriptor (closed with the object) and the path it was opened by.
class TFolderHandle {
  public:
    TFolderHandle() = default;
    TFolderHandle(int descriptor, std::filesystem::path path);

    int Descriptor() const { return FDescriptor.Get(); }
    const std::filesystem::path& Path() const { return FPath; }

  private:
    TFileDescriptor FDescriptor;
    std::filesystem::path FPath;
};

// Creates every missing folder of `folder`, itself included, with mode 0700; folders that
// exist keep their modes. Raises EFolderException when one cannot be made.
void CreateFolderChain(const std::filesystem::path& folder);

// CreateFolderChain, then gives `folder` mode 0700 when it belongs to this user, also when it
// existed before with a wider mode. A link to the folder is followed (a user may keep the
// folder elsewhere). Answers whether the folder belongs to this user.
bool MakePrivateFolder(const std::filesystem::path& folder);

// Opens `folder`, creating it with mode 0700 when it is missing (its parent must exist), and
// narrows a wider mode to 0700. Raises EFolderException when it is a link, no folder, or a
// folder of another user.
TFolderHandle OpenOwnFolder(const std::filesystem::path& folder);

// True for an entry, given by its path, that a removal must not delete. Folders are still
// entered, so what lies in them may go.
using TKeepEntry = std::function<bool(const std::filesystem::path&)>;

// Deletes `folder` with everything in it, as far as possible: links (never followed), what
// belongs to another user (and everything in it), what `keep` names and whatever cannot be
// deleted stay, and so does each folder that still holds something. A missing folder, or one
// that is a link or another user's, is left as it is; nothing here raises.
void RemoveFolderTree(const std::filesystem::path& folder, const TKeepEntry& keep = {});

// Deletes every sub-folder of `folder` as RemoveFolderTree does; the files and links directly
// in `folder` stay.
void RemoveSubFolders(const TFolderHandle& folder, const TKeepEntry& keep = {});

}  // namespace zelvanto::platform::win
