// A folder of the user's own that other users cannot change, for files the program hands to other
// programs (the page of "Action 1").
#pragma once

#include <string>
#include <string_view>

class PrivateFolder {
public:
    // Why the folder cannot be used.
    enum class Problem {
        None,
        CannotCreate,     // it or a folder above it could not be made; Error() tells why
        NotAFolder,       // something else is there: a file, a FIFO, or a link (never followed)
        OwnedByAnother,   // a folder of another user
        WritableByOthers, // its group or other users may add, rename or remove its files
        CannotOpen,       // Error() tells why
    };

    // Creates the folder at `path` with mode 0700 (and any missing folder above it), or checks the
    // one that is there without following a link: it must be a folder of this user that neither
    // its group nor others may write to. A folder that others may write to is refused rather than
    // repaired: what they planted there, or may rename over a file, would reach the programs that
    // read it. The folder is then opened and used through its descriptor, so that renaming another
    // folder into its place later does not redirect what is written.
    explicit PrivateFolder(const std::string& path);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    bool IsOpen() const { return m_descriptor >= 0; }
    Problem GetProblem() const { return m_problem; }
    int Error() const { return m_error; }
    const std::string& Path() const { return m_path; }

    // Replaces the folder's file `name` with `bytes`, readable by all (0644), as ReplaceFileIn
    // does. False, with errno set, when the folder is not open or the write fails.
    bool ReplaceFile(const std::string& name, std::string_view bytes) const;

private:
    void Refuse(Problem problem, int error = 0);

    std::string m_path;
    int m_descriptor = -1;
    Problem m_problem = Problem::None;
    int m_error = 0;
};
