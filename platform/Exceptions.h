#pragma once
// The error classes through which every failure of the program is reported.
#include <QString>
#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(QString message) : Message(std::move(message)), utf8_(Message.toStdString()) {}
    const char* what() const noexcept override { return utf8_.c_str(); }
    QString Message;

private:
    std::string utf8_;
};

#define TARVO_EXCEPTION(Name, Base) \
    class Name : public Base {      \
    public:                         \
        using Base::Base;           \
    };

TARVO_EXCEPTION(EAbort, Exception)                 // silent: the guard shows nothing
TARVO_EXCEPTION(EConvertError, Exception)          // a text that does not convert
TARVO_EXCEPTION(EVariantTypeCastError, Exception)  // a time text that does not convert
TARVO_EXCEPTION(EIniFileException, Exception)      // "Unable to write to %s"
TARVO_EXCEPTION(EInvalidGraphic, Exception)        // unknown picture extension, damaged picture
TARVO_EXCEPTION(EFOpenError, Exception)            // "Cannot open file "%s". %s"
TARVO_EXCEPTION(ESocketError, Exception)           // LAN socket failures
TARVO_EXCEPTION(EStyleError, Exception)            // "Style '%s' not found"

#undef TARVO_EXCEPTION
