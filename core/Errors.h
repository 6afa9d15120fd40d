#pragma once
// The typed failures of a conversion. Messages are German UTF-8 text meant for
// the user; file names inside them are the raw bytes the user gave.

#include <stdexcept>
#include <string>

namespace rastolin {

// A real failure: shown to the user (error box or standard error).
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A report that cannot be taken in (unreadable, or text after a NUL byte).
class LoadError : public Error {
public:
    using Error::Error;
};

// Text after a NUL byte: the report would lose it without a word.
class TextAfterNulError : public LoadError {
public:
    using LoadError::LoadError;
};

// An exchange file that exists but cannot be read, or that the limits refuse.
class ExchangeFileError : public Error {
public:
    using Error::Error;
};

// A result file or SQL script that cannot be written.
class WriteError : public Error {
public:
    using Error::Error;
};

// A column list that would change what the SQL script does.
class UnsafeColumnError : public Error {
public:
    using Error::Error;
};

// Ends the running job without a message. The reason is for callers without a
// window (the converter), which have no other way to tell the user.
class Abort : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// German text for an errno value, for the messages above.
std::string describeErrno(int err);

} // namespace rastolin
