// An owned, NUL-terminated 8-bit text with value semantics.
//
// The value is one pointer wide: either a heap buffer of exactly length + 1
// bytes owned by this value alone, or SharedEmptyText, a static empty text
// shared by every default-constructed value and never written or released.
// The length is not stored; it is measured whenever an operation needs it.
#pragma once

#include <cstdint>

extern const char SharedEmptyText[1];

class TextString {
public:
    TextString() : text_(const_cast<char*>(SharedEmptyText)) {}
    explicit TextString(const char* text);
    explicit TextString(int32_t value);
    TextString(const TextString& other);
    TextString& operator=(const TextString& other) { return this == &other ? *this : Assign(other); }
    ~TextString() { Release(); }

    const char* Text() const { return text_; }
    bool HoldsSharedEmpty() const { return text_ == SharedEmptyText; }
    int32_t Length() const;

    TextString& Assign(const char* text);
    TextString& Assign(const TextString& other);
    TextString& Assign(int32_t value);
    TextString& Append(const char* text);
    TextString& Append(const TextString& other);
    // Replaces the first "%s" by the value's text; nothing else is special.
    TextString& FillFirstPlaceholder(const TextString& value);
    TextString& InsertAt(const char* text, int32_t position);
    TextString& EraseRange(int32_t position, int32_t count);
    TextString& Clear();
    TextString& SetFromRange(const char* start, int32_t count);

    static TextString Concatenate(const TextString& first, const char* second);
    static TextString Concatenate(const TextString& first, const TextString& second);
    static TextString Left(const TextString& source, int32_t count);

private:
    void Release();
    // Takes ownership of an already built buffer.
    void Adopt(char* buffer);

    char* text_;
};

// The decimal text of any 32-bit value into out (at least 12 bytes); returns its length.
int DecimalText(int32_t value, char* out);
