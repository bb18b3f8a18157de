// Removing the markers of CDATA sections from a child's text, keeping their content.
#pragma once

#include <string>

// Removes the markers of every complete CDATA section, in place, in one pass: the result of
// taking, round by round, the first "<![CDATA[" that has a "]]>" behind it and removing both.
void StripCdataMarkers(std::string& text);
