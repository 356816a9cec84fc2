// Path conventions of the port: "/" stands wherever the system uses the path delimiter.
#pragma once

constexpr char PathDelim = '/';
