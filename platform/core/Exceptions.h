// The platform's error hierarchy. Messages are UTF-8 (what() of std::exception).
#pragma once
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Files that cannot be created or opened (EFCreateError / EFOpenError on the platform).
class EFileError : public Exception { using Exception::Exception; };
class EFCreateError : public EFileError { using EFileError::EFileError; };
class EFOpenError : public EFileError { using EFileError::EFileError; };
// Malformed or truncated component streams and stored values.
class EReadError : public Exception { using Exception::Exception; };
class EWriteError : public Exception { using Exception::Exception; };
// Values that cannot be converted (text to number, one persistent to another).
class EConvertError : public Exception { using Exception::Exception; };
// An index outside a list or collection.
class EListError : public Exception { using Exception::Exception; };
// Errors of datasets and database connections, carrying the driver's message.
class EDatabaseError : public Exception { using Exception::Exception; };
// Errors of the print system (no such printer, a job that could not be handed over).
class EPrinterError : public Exception { using Exception::Exception; };
// Pictures that cannot be read.
class EInvalidGraphic : public Exception { using Exception::Exception; };
// The silent exception: ends an operation the user cancelled. It unwinds like any error (so
// every clean-up on the way runs) and whoever started the operation takes it without a
// message.
class EAbort : public Exception { using Exception::Exception; };
