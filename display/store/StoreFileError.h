#pragma once

#include "Error.h"

// Failures of the channel store files. The messages are built where they are
// raised (ChannelStoreFile.cpp).

// The file cannot be created: "Cannot create file "<name>". <reason>".
class EFCreateError : public VarnelError {
public:
    using VarnelError::VarnelError;
};

// The file cannot be opened for reading: "Cannot open file "<name>". <reason>".
class EFOpenError : public VarnelError {
public:
    using VarnelError::VarnelError;
};

// Writing stopped short: "Stream write error".
class EWriteError : public VarnelError {
public:
    using VarnelError::VarnelError;
};

// Reading stopped short: "Stream read error".
class EReadError : public VarnelError {
public:
    using VarnelError::VarnelError;
};
