#include "foundation/ValueType.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/Math.h"
#include "foundation/String.h"

namespace vrk {

namespace {

// The one instance of a descriptor: built on first use, never destroyed.
template <class T>
const T* Instance() {
  alignas(T) static unsigned char storage[sizeof(T)];
  static const T* instance = new (storage) T();
  return instance;
}

template <class T>
T Load(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
void Store(void* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

void CopyWord(void* dst, const void* src) {
  if (dst != nullptr) std::memcpy(dst, src, 4);
}

// The raw text form of a 4-byte value: its first 4 bytes, or 0 when the text
// is shorter.
void ReadRawWord(void* dst, const String& text) {
  if (text.Length() >= 4) {
    std::memcpy(dst, text.CStr(), 4);
  } else {
    std::memset(dst, 0, 4);
  }
}

void AppendRawWord(String& out, const void* src) {
  out.Append(static_cast<const char*>(src), 4);
}

}  // namespace

// ---- Base -------------------------------------------------------------------

ValueType::~ValueType() = default;

void ValueType::Convert(void* dst, const ValueType* srcType, const void* src) const {
  String text;
  srcType->ToText(src, text, false);
  FromText(dst, text, false);
}

bool ValueType::FromText(void*, const String&, bool) const { return false; }

bool ValueType::ToText(const void*, String&, bool) const { return false; }

// ---- bool -------------------------------------------------------------------

const BoolValueType* BoolValueType::Get() { return Instance<BoolValueType>(); }

// Fresh storage reads as false rather than as whatever it held.
void BoolValueType::Construct(void* p) const { Store<uint8_t>(p, 0); }

void BoolValueType::CopyConstruct(void* dst, const void* src) const {
  if (dst != nullptr) std::memcpy(dst, src, 1);
}

void BoolValueType::Convert(void* dst, const ValueType* srcType, const void* src) const {
  if (srcType == IntValueType::Get() || srcType == UIntValueType::Get()) {
    Store<uint8_t>(dst, Load<uint32_t>(src) != 0);
  } else if (srcType == FloatValueType::Get()) {
    Store<uint8_t>(dst, Load<float>(src) != 0.0f);
  } else {
    ValueType::Convert(dst, srcType, src);
  }
}

bool BoolValueType::FromText(void* dst, const String& text, bool raw) const {
  uint8_t v;
  if (raw) {
    v = text.Length() > 0 && text.CStr()[0] != 0;
  } else {
    v = std::strcmp(text.CStr(), "true") == 0;
  }
  Store<uint8_t>(dst, v);
  return true;
}

bool BoolValueType::ToText(const void* src, String& out, bool raw) const {
  if (raw) {
    out.Append(static_cast<const char*>(src), 1);
  } else {
    out = Load<uint8_t>(src) ? "true" : "false";
  }
  return true;
}

// ---- int32 ------------------------------------------------------------------

const IntValueType* IntValueType::Get() { return Instance<IntValueType>(); }

void IntValueType::Construct(void* p) const { Store<int32_t>(p, 0); }

void IntValueType::CopyConstruct(void* dst, const void* src) const { CopyWord(dst, src); }

void IntValueType::Convert(void* dst, const ValueType* srcType, const void* src) const {
  if (srcType == BoolValueType::Get()) {
    Store<int32_t>(dst, Load<uint8_t>(src));
  } else if (srcType == UIntValueType::Get()) {
    CopyWord(dst, src);
  } else if (srcType == FloatValueType::Get()) {
    Store<int32_t>(dst, FloatToInt32(Load<float>(src)));
  } else {
    ValueType::Convert(dst, srcType, src);
  }
}

bool IntValueType::FromText(void* dst, const String& text, bool raw) const {
  if (raw) {
    ReadRawWord(dst, text);
  } else {
    int v;
    if (std::sscanf(text.CStr(), "%d", &v) == 1) Store<int32_t>(dst, v);
  }
  return true;
}

bool IntValueType::ToText(const void* src, String& out, bool raw) const {
  if (raw) {
    AppendRawWord(out, src);
  } else {
    out.Printf(10, "%d", Load<int32_t>(src));
  }
  return true;
}

// ---- uint32 -----------------------------------------------------------------

const UIntValueType* UIntValueType::Get() { return Instance<UIntValueType>(); }

void UIntValueType::Construct(void* p) const { Store<uint32_t>(p, 0); }

void UIntValueType::CopyConstruct(void* dst, const void* src) const { CopyWord(dst, src); }

void UIntValueType::Convert(void* dst, const ValueType* srcType, const void* src) const {
  if (srcType == BoolValueType::Get()) {
    Store<uint32_t>(dst, Load<uint8_t>(src));
  } else if (srcType == IntValueType::Get()) {
    CopyWord(dst, src);
  } else if (srcType == FloatValueType::Get()) {
    Store<uint32_t>(dst, static_cast<uint32_t>(FloatToInt32(Load<float>(src))));
  } else {
    ValueType::Convert(dst, srcType, src);
  }
}

bool UIntValueType::FromText(void* dst, const String& text, bool raw) const {
  if (raw) {
    ReadRawWord(dst, text);
  } else {
    unsigned v;
    if (std::sscanf(text.CStr(), "%u", &v) == 1) Store<uint32_t>(dst, v);
  }
  return true;
}

bool UIntValueType::ToText(const void* src, String& out, bool raw) const {
  if (raw) {
    AppendRawWord(out, src);
  } else {
    out.Printf(10, "%u", Load<uint32_t>(src));
  }
  return true;
}

// ---- float ------------------------------------------------------------------

const FloatValueType* FloatValueType::Get() { return Instance<FloatValueType>(); }

void FloatValueType::Construct(void* p) const { Store<float>(p, 0.0f); }

void FloatValueType::CopyConstruct(void* dst, const void* src) const { CopyWord(dst, src); }

void FloatValueType::Convert(void* dst, const ValueType* srcType, const void* src) const {
  if (srcType == BoolValueType::Get()) {
    Store<float>(dst, static_cast<float>(Load<uint8_t>(src)));
  } else if (srcType == IntValueType::Get()) {
    Store<float>(dst, static_cast<float>(Load<int32_t>(src)));
  } else if (srcType == UIntValueType::Get()) {
    Store<float>(dst, static_cast<float>(Load<uint32_t>(src)));
  } else {
    ValueType::Convert(dst, srcType, src);
  }
}

bool FloatValueType::FromText(void* dst, const String& text, bool raw) const {
  if (raw) {
    ReadRawWord(dst, text);
  } else {
    float v;
    if (std::sscanf(text.CStr(), "%g", &v) == 1) Store<float>(dst, v);
  }
  return true;
}

bool FloatValueType::ToText(const void* src, String& out, bool raw) const {
  if (raw) {
    AppendRawWord(out, src);
  } else {
    out.Printf(10, "%g", static_cast<double>(Load<float>(src)));
  }
  return true;
}

// ---- vrk::String ------------------------------------------------------------

const StringValueType* StringValueType::Get() { return Instance<StringValueType>(); }

void StringValueType::Construct(void* p) const { new (p) String(); }

void StringValueType::CopyConstruct(void* dst, const void* src) const {
  if (dst != nullptr) new (dst) String(*static_cast<const String*>(src));
}

void StringValueType::Destroy(void* p) const { static_cast<String*>(p)->~String(); }

bool StringValueType::FromText(void* dst, const String& text, bool) const {
  *static_cast<String*>(dst) = text;
  return true;
}

bool StringValueType::ToText(const void* src, String& out, bool) const {
  out = *static_cast<const String*>(src);
  return true;
}

}  // namespace vrk
