// The declarations the DDL generator reads: dataset types (fields in wire
// order), DO classes (base, datasets, remote methods) and the declaration
// set (class-ID span, well-known handles in bind order).
//
// One statement a line, "#" to the end of a line is a comment:
//
//   type DDBombState changed counted      a dataset type; flags optional
//     int32 m_countdown = 0                one field: type, name, initial value
//   end
//   extrapolated DDExPos3 int16 x y z      a kit extrapolated type and its components
//   class DOFlag : DOAudited               a DO class and its DDL base
//     offset 17                            its class ID is the set's first + 17
//     create wellknown                     dynamic | wellknown | none
//     dataset ds_state DDFlagState changed counted   or: changed | counted | const
//     rmc RMCAttemptPickup(dohandle player, int8 team) [-> bool]
//     code                                 the game's class is hand-written in
//                                          net/ddl/<NAME>.h (else an empty one)
//   end
//   set GameDDLDeclarations span 23        the declaration set
//   handle g_hSession DOSession            bound in the order given
//
// The kit's own classes are read with the kit flag (ddlgen --kit); their
// units differ in these statements:
//
//   include kit/Session/StationDataSets.h  a header the generated one includes
//   type StationInfo code [text]          a hand-written dataset type (Write,
//                                         Read; with text, FormatVariable)
//   class Station : RootDO                the class lives in namespace Kit
//     code kit/Session/Station.h          the header of the hand-written class
//     kind core                           core | user | global: the DO kind
//     dataset m_dsInfo StationInfo none   or: const (no filter otherwise)
//     method RetrieveURLs                 a method whose ID the descriptor makes
//                                         and whose call the class writes; IDs
//                                         are made in the order declared
//   end
//
// A kit unit has no set, handles or offsets.
//
// Field and argument types: int8 uint8 bool int16 uint16 int32 uint32 int64
// float dohandle string, a support class (a capitalised name, with Write,
// Read and kMinWireSize), T[n] (a fixed array),
// array<T> and map<K,V>. Fields, datasets and methods must come in
// ascending byte-wise order of their names, which is their wire order.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ddlgen {

struct TypeSpec {
  enum Kind { kPrimitive, kClass, kFixed, kArray, kMap } kind = kPrimitive;
  std::string name;  // primitive or class name
  int count = 0;     // kFixed
  std::shared_ptr<TypeSpec> element;  // kFixed, kArray, kMap (value)
  std::shared_ptr<TypeSpec> key;      // kMap
};

struct Field {
  TypeSpec type;
  std::string name;
  std::string init;  // empty: zero
  int line = 0;
};

struct DataSetType {
  std::string name;
  bool changed = false;
  bool counted = false;
  bool extrapolated = false;
  std::string component;  // extrapolated: int8 or int16
  bool code = false;      // kit: written by hand
  bool text = false;      // kit, code: has FormatVariable
  std::vector<Field> fields;  // extrapolated: the components (type = component)
  std::string file;
  int line = 0;
};

struct DataSet {
  std::string name;
  std::string type;
  bool changed = false, counted = false, constant = false;
  bool none = false;  // kit: no filter
  uint8_t index = 0;
  int line = 0;
};

struct Method {
  std::string name;
  std::vector<Field> args;
  std::string result;  // empty: none
  bool hand = false;   // kit: the call and its running are written by hand
  int line = 0;
};

struct DOClassDecl {
  std::string name;
  std::string base;  // "RootDO" for the kit's root
  int offset = -1;
  std::string create = "none";
  bool code = false;  // the game's class comes from net/ddl/<name>.h
  std::string header;  // kit: the hand-written class's header
  std::string kind = "global";  // kit: core | user | global
  std::vector<DataSet> datasets;
  std::vector<Method> methods;
  std::string file;
  int line = 0;
};

struct Handle {
  std::string name;
  std::string className;
  int line = 0;
};

struct Unit {
  bool kit = false;  // the kit's own classes (set before parsing)
  std::vector<std::string> includes;
  std::vector<DataSetType> types;
  std::vector<DOClassDecl> classes;
  std::string setName;
  int span = 0;
  std::vector<Handle> handles;
};

// Reads one file's text into unit. On a fault: false and error holds
// "file:line: what".
bool Parse(const std::string& file, const std::string& text, Unit& unit, std::string& error);
// Checks the whole unit (known types and bases, dataset indexes, offsets)
// and numbers the datasets. On a fault: false and error as above.
bool Resolve(Unit& unit, std::string& error);
// The generated header and source; header is included as headerName.
void Emit(const Unit& unit, const std::string& headerName, std::string& header, std::string& source);
// The same for a kit unit.
void EmitKit(const Unit& unit, const std::string& headerName, std::string& header, std::string& source);

}  // namespace ddlgen
