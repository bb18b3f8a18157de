#include "support/text_string.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "support/heap_blocks.h"

const char SharedEmptyText[1] = {0};

namespace {

char* NewBuffer(size_t bytes)
{
    char* buffer = static_cast<char*>(AllocateHeapBlock(bytes));
    if (buffer == nullptr) throw std::bad_alloc();  // the conversion run tells the user
    return buffer;
}

char* CopyOf(const char* text, size_t length)
{
    char* buffer = NewBuffer(length + 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return buffer;
}

}  // namespace

int DecimalText(int32_t value, char* out)
{
    // Work on the unsigned magnitude so that the most negative value has one too.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    char digits[12];
    int count = 0;
    // Digits come out lowest first and are reversed below; the do loop gives 0 its one digit. The
    // longest result, -2147483648, takes 11 characters and a NUL, which fills the 12 bytes callers
    // provide.
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    int length = 0;
    if (value < 0) out[length++] = '-';
    while (count > 0) out[length++] = digits[--count];
    out[length] = '\0';
    return length;
}

TextString::TextString(const char* text) : text_(CopyOf(text, std::strlen(text))) {}

TextString::TextString(int32_t value)
{
    char digits[12];
    const int length = DecimalText(value, digits);
    text_ = CopyOf(digits, static_cast<size_t>(length));
}

// An empty source still gets a one-byte buffer of its own, so a copy of a shared-empty value does
// not hold the shared text.
TextString::TextString(const TextString& other) : text_(CopyOf(other.text_, std::strlen(other.text_))) {}

int32_t TextString::Length() const { return static_cast<int32_t>(std::strlen(text_)); }

// Leaves text_ pointing at freed memory, so a new pointer must follow at once, as in Adopt, unless
// the value is being destroyed.
void TextString::Release()
{
    if (text_ != SharedEmptyText) std::free(text_);
}

void TextString::Adopt(char* buffer)
{
    Release();
    text_ = buffer;
}

TextString& TextString::Assign(const char* text)
{
    // The copy is made before the old buffer goes, so a text from this value's own buffer stays readable.
    Adopt(CopyOf(text, std::strlen(text)));
    return *this;
}

TextString& TextString::Assign(const TextString& other) { return Assign(other.text_); }

TextString& TextString::Assign(int32_t value)
{
    char digits[12];
    DecimalText(value, digits);
    return Assign(digits);
}

TextString& TextString::Append(const char* text)
{
    size_t oldLength = std::strlen(text_);
    size_t addedLength = std::strlen(text);
    char* buffer = NewBuffer(oldLength + addedLength + 1);
    std::memcpy(buffer, text_, oldLength);
    std::memcpy(buffer + oldLength, text, addedLength + 1);  // text may be our own buffer: read before release
    Adopt(buffer);
    return *this;
}

TextString& TextString::Append(const TextString& other) { return Append(other.text_); }

// Filling "%s of %s" with "3" and then "7" gives "3 of 7". A "%s" inside the inserted value counts
// as a placeholder for the next call. Without a placeholder the text stays unchanged.
TextString& TextString::FillFirstPlaceholder(const TextString& value)
{
    const char* mark = std::strstr(text_, "%s");
    if (mark == nullptr) return *this;
    size_t before = static_cast<size_t>(mark - text_);
    size_t valueLength = std::strlen(value.text_);
    size_t afterLength = std::strlen(mark + 2);
    char* buffer = NewBuffer(before + valueLength + afterLength + 1);
    std::memcpy(buffer, text_, before);
    std::memcpy(buffer + before, value.text_, valueLength);
    std::memcpy(buffer + before + valueLength, mark + 2, afterLength + 1);
    Adopt(buffer);
    return *this;
}

TextString& TextString::InsertAt(const char* text, int32_t position)
{
    int32_t length = Length();
    if (position < 0) position = 0;
    if (position > length) position = length;
    size_t insertedLength = std::strlen(text);
    char* buffer = NewBuffer(static_cast<size_t>(length) + insertedLength + 1);
    std::memcpy(buffer, text_, static_cast<size_t>(position));
    std::memcpy(buffer + position, text, insertedLength);
    std::memcpy(buffer + position + insertedLength, text_ + position, static_cast<size_t>(length - position) + 1);
    Adopt(buffer);
    return *this;
}

TextString& TextString::EraseRange(int32_t position, int32_t count)
{
    // The end comes from the unclamped position: a negative start removes fewer bytes.
    int64_t end = static_cast<int64_t>(position) + count;
    int64_t start = position < 0 ? 0 : position;
    int64_t length = Length();
    if (end > length) end = length;
    // On "abcdef", position -2 and count 5 give end 3 and start 0, so "abc" goes. A negative count
    // or a start past the text fails this test, and so does an empty text, which keeps the shared
    // empty text from being written.
    if (end > start) {
        std::memmove(text_ + start, text_ + end, static_cast<size_t>(length - end) + 1);
    }
    return *this;
}

TextString& TextString::Clear()
{
    if (text_ != SharedEmptyText) {
        std::free(text_);
        text_ = const_cast<char*>(SharedEmptyText);
    }
    return *this;
}

TextString& TextString::SetFromRange(const char* start, int32_t count)
{
    if (count < 0) count = 0;
    // The count bytes must be readable at start, which may lie in this value's own buffer; a NUL
    // among them ends the text early for later operations.
    Adopt(CopyOf(start, static_cast<size_t>(count)));
    return *this;
}

TextString TextString::Concatenate(const TextString& first, const char* second)
{
    TextString result(first);
    result.Append(second);
    return result;
}

TextString TextString::Concatenate(const TextString& first, const TextString& second)
{
    return Concatenate(first, second.text_);
}

TextString TextString::Left(const TextString& source, int32_t count)
{
    TextString result;
    if (count < 0) count = 0;
    size_t length = std::strlen(source.text_);
    result.Adopt(CopyOf(source.text_, length <= static_cast<size_t>(count) ? length : static_cast<size_t>(count)));
    return result;
}
