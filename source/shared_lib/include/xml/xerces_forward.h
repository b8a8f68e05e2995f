// The Xerces-C classes that the engine's public headers name, declared without Xerces's own
// headers, so that a file that reads XML does not compile them. Xerces puts its classes in a
// namespace that carries its version (3.2 here); the Xerces engine's source checks at compile
// time that this is the namespace of the Xerces it is built with.
#pragma once

namespace xercesc_3_2 {
class DOMImplementation;
class DOMLSParser;
class DOMNode;
}  // namespace xercesc_3_2

namespace Shared {
namespace Xml {
namespace XercesDom = ::xercesc_3_2;
}  // namespace Xml
}  // namespace Shared
