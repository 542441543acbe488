# Writes the source file that holds the embedded images, run at build time as
#
#   cmake -D OUTPUT=<file.cpp> -D "INPUTS=<file>;<file>..." -P EmbedResources.cmake
#
# Each input becomes a byte array named after its file name with the dot turned
# into an underscore, followed by a zero byte that its size does not count, so a
# document can also be read as a C string. The lists keep the order of INPUTS.

if (NOT OUTPUT OR NOT INPUTS)
    message (FATAL_ERROR "EmbedResources.cmake needs OUTPUT and INPUTS")
endif ()

set (arrays "")
set (names "")
set (fileNames "")

foreach (input IN LISTS INPUTS)
    get_filename_component (fileName "${input}" NAME)
    string (REPLACE "." "_" name "${fileName}")

    if (NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
        message (FATAL_ERROR "${fileName} does not give a C++ name")
    endif ()

    file (SIZE "${input}" size)
    file (READ "${input}" hex HEX)

    # Sixteen bytes a line, each as 0x.., then the terminating zero.
    string (REPEAT "[0-9a-f]" 32 sixteenBytes)
    string (REGEX REPLACE "(${sixteenBytes})" "\\1\n        " hex "${hex}")
    string (REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " hex "${hex}")
    string (REGEX REPLACE " +\n" "\n" hex "${hex}")

    string (APPEND arrays
            "    static const unsigned char ${name}Data[] =\n"
            "    {\n"
            "        ${hex}0x00\n"
            "    };\n\n"
            "    const char* const ${name} = reinterpret_cast<const char*> (${name}Data);\n"
            "    const int ${name}Size = ${size};\n\n")
    string (APPEND names "        \"${name}\",\n")
    string (APPEND fileNames "        \"${fileName}\",\n")
endforeach ()

list (LENGTH INPUTS count)

set (content
"// Generated at build time by cmake/EmbedResources.cmake from the files in resources/.
// Edit those, not this.

#include \"editor/EmbeddedImages.h\"

namespace EmbeddedImages
{
${arrays}    const char* const resourceNames[${count}] =
    {
${names}    };

    const char* const resourceFileNames[${count}] =
    {
${fileNames}    };
}
")

file (WRITE "${OUTPUT}" "${content}")
