/*
 * Turns an errno value into a short German phrase without a closing full stop, so that it can be
 * built into a longer message.
 */
#include "core/Errors.h"

#include <cerrno>
#include <cstring>

namespace rastolin {

// Takes the value as an argument instead of reading errno, which later calls may overwrite before
// the message is built.
std::string describeErrno(int err)
{
    switch (err) {
    case ENOENT: return "Datei oder Ordner nicht gefunden";
    case ENOTDIR: return "ein Teil des Pfades ist kein Ordner";
    case EISDIR: return "das ist ein Ordner";
    case EACCES: return "Zugriff verweigert";
    case EPERM: return "Vorgang nicht erlaubt";
    case ENOSPC: return "kein Platz mehr auf dem Datenträger";
    case EDQUOT: return "Speicherkontingent erschöpft";
    case EROFS: return "das Dateisystem ist schreibgeschützt";
    case ENAMETOOLONG: return "der Name ist zu lang";
    case EIO: return "Ein-/Ausgabefehler";
    case EMFILE:
    case ENFILE: return "zu viele offene Dateien";
    case ENOMEM: return "zu wenig Speicher";
    case EFBIG: return "Datei zu groß";
    case ELOOP: return "zu viele symbolische Verknüpfungen (oder eine Schleife) im Pfad";
    case EEXIST: return "die Datei gibt es schon";
    case EBUSY:
    case ETXTBSY: return "die Datei ist in Gebrauch";
    case EXDEV: return "Quelle und Ziel liegen auf verschiedenen Dateisystemen";
    case ENXIO:
    case ENODEV: return "kein solches Gerät";
    case ESTALE: return "die Netzwerkdatei ist nicht mehr gültig";
    case ENOLCK: return "keine Sperre verfügbar";
    // On Linux EWOULDBLOCK has the same value as EAGAIN, and ENOTSUP the same as EOPNOTSUPP below;
    // a case of their own would not compile.
    case EAGAIN: return "vorübergehend nicht verfügbar";
    case EINVAL: return "ungültiger Aufruf für diese Datei";
    case EOPNOTSUPP: return "vom Dateisystem nicht unterstützt";
    // The number keeps an unlisted error identifiable whatever language strerror answers in.
    default: return std::string("Systemfehler ") + std::to_string(err) + " (" + std::strerror(err) + ")";
    }
}

} // namespace rastolin
