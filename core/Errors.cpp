#include "core/Errors.h"

#include <cerrno>
#include <cstring>

namespace rastolin {

std::string describeErrno(int err)
{
    switch (err) {
    case ENOENT: return "Datei oder Ordner nicht gefunden";
    case ENOTDIR: return "ein Teil des Pfades ist kein Ordner";
    case EISDIR: return "das ist ein Ordner";
    case EACCES:
    case EPERM: return "Zugriff verweigert";
    case ENOSPC: return "kein Platz mehr auf dem Datenträger";
    case EDQUOT: return "Speicherkontingent erschöpft";
    case EROFS: return "das Dateisystem ist schreibgeschützt";
    case ENAMETOOLONG: return "der Name ist zu lang";
    case EIO: return "Ein-/Ausgabefehler";
    case EMFILE:
    case ENFILE: return "zu viele offene Dateien";
    case ENOMEM: return "zu wenig Speicher";
    default: return std::string("Systemfehler ") + std::to_string(err) + " (" + std::strerror(err) + ")";
    }
}

} // namespace rastolin
