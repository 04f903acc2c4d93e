// The download of an update as it is written beside the program: a file
// created new under a name nobody can guess (so nobody can have made it
// beforehand with rights or an owner of their own), with the rights of the
// program's file from the moment it exists, and held open without write or
// delete sharing, so that nobody else can change, rename or delete it while
// it is written, checked and renamed into the program's place through this
// same handle. The bytes checked are therefore the bytes that start.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

namespace zel {

class HeldDownload {
  public:
    HeldDownload() = default;
    // Creates the file beside `exePath`, with the DACL that file has (made
    // the file's own, protected from what the folder passes on). Closed
    // (!isOpen()) when the program's rights cannot be read or no file can be
    // created.
    static HeldDownload create(const std::wstring& exePath);

    HeldDownload(HeldDownload&& other) noexcept;
    HeldDownload& operator=(HeldDownload&& other) noexcept;
    HeldDownload(const HeldDownload&) = delete;
    HeldDownload& operator=(const HeldDownload&) = delete;
    // A download still held is deleted.
    ~HeldDownload();

    bool isOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    // Where it is (UTF-16); its name while held, its last name once placed.
    const std::wstring& path() const { return path_; }

    // Appends bytes at the end; false when they could not all be written.
    bool write(std::string_view bytes);
    // Writes what is buffered through to the disk.
    bool flush();
    // The whole file as written, read through the handle (mapped, so a
    // large file is not copied); what `use` returns, false when it could not
    // be read.
    bool withContents(const std::function<bool(std::string_view bytes)>& use) const;
    // Renames the file through its handle to `to`, replacing what is there,
    // and closes it: from then on it is the file under `to`. False (still
    // held) when it could not be renamed.
    bool place(const std::wstring& to);
    // Deletes the file through its handle and closes it.
    void discard();

  private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    std::wstring path_;
};

} // namespace zel
