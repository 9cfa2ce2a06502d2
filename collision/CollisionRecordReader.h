// A ColMap.mpc read record by record, from a file, its bytes or a map in memory, so that no map need be held whole.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "collision/CollisionMap.h"
#include "io/ReadableFile.h"

// The records of one collision file read one after another, from an open file or from bytes in memory, so that a
// map of a million shapes need not be held: exactly the records readCollisionMap keeps (a negative count is an
// empty section, a truncated point section leaves no shapes, partial records are dropped). Over a map in memory it
// hands out the records that map's file would hold. Invariant: points and shapes are the records present; the next
// record read is the one after offset, a byte offset in a file or its bytes, and the number of records already
// handed out of map.
struct CollisionRecordReader {
    const CollisionMap* map = nullptr;
    std::FILE* file = nullptr;
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
    std::size_t offset = 0;
    std::size_t points = 0;
    std::size_t shapes = 0;
    // a file is read a buffer at a time: buffer holds the file's bytes from bufferStart on
    std::vector<unsigned char> buffer;
    std::size_t bufferStart = 0;
    // closeCollisionRecords closes file only when the reader opened it
    bool ownsFile = true;
};

// Reads over bytes, which must outlive the reader.
void openCollisionRecords(CollisionRecordReader& reader, const unsigned char* bytes, std::size_t size);

// Reads over the records of map, which must outlive the reader and not change while it is read: the records of
// the file collisionMapBytes would give, without making it.
void openCollisionRecords(CollisionRecordReader& reader, const CollisionMap& map);

// Opens the file at path; false with a reason when it is missing or cannot be read.
bool openCollisionRecordFile(CollisionRecordReader& reader, const std::string& path, std::string& reason);

// Reads the collision file its caller holds open, from its start; the reader leaves it open to its holder.
void startCollisionRecordFile(CollisionRecordReader& reader, const ReadableFile& opened);

// The next point record; call points times first.
CollisionPoint nextCollisionPoint(CollisionRecordReader& reader);

// The next shape record, its five stored fields (direction and length zero); call shapes times after the points.
CollisionShape nextCollisionShape(CollisionRecordReader& reader);

// Closes the file, if any.
void closeCollisionRecords(CollisionRecordReader& reader);

// The records of a collision file's bytes where they lie, as many as readCollisionMap keeps, so that two files can
// be compared record by record without decoding them. Invariant: bytes outlives the view and holds points point
// records and shapes shape records (a file shorter than its header is seen as an empty one).
struct CollisionRecordView {
    const unsigned char* bytes;
    std::size_t points;
    std::size_t shapes;
};

// The view of the size bytes of a collision file.
CollisionRecordView collisionRecordView(const unsigned char* bytes, std::size_t size);

// Point i of view; i below view.points.
CollisionPoint collisionPointAt(const CollisionRecordView& view, std::size_t i);

// Shape i of view, its five stored fields; i below view.shapes.
CollisionShape collisionShapeAt(const CollisionRecordView& view, std::size_t i);

// The first point from i on, below common, whose record differs between a and b; common when there is none.
std::size_t nextDifferentPoint(const CollisionRecordView& a, const CollisionRecordView& b, std::size_t i,
                               std::size_t common);

// The first shape from i on, below common, whose record differs between a and b; common when there is none.
std::size_t nextDifferentShape(const CollisionRecordView& a, const CollisionRecordView& b, std::size_t i,
                               std::size_t common);
