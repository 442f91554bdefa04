-- The table errorlog ship stores log records in: one row an object of
-- errorlog parse, a column a member (camelCase names in snake_case), a
-- member an object does not have NULL. Run it once with psql:
--
--   psql -d logs -f schema.sql
--
-- and give the shipping role what it needs and no more:
--
--   GRANT SELECT, INSERT ON errorlog_records TO shipper;
--
-- The key (host, file_id, offset) names a line: the host the sender runs
-- on (--host), the file by device, inode number and a hash of its first
-- line, and the line's byte offset in that file. A sender that reads a
-- line again after a restart makes the same key, and the row is skipped.
CREATE TABLE IF NOT EXISTS errorlog_records (
    host        text    NOT NULL,
    file        text    NOT NULL,  -- the path the sender followed
    file_id     text    NOT NULL,  -- DEVICE-INODE-HASH
    "offset"    bigint  NOT NULL,  -- of the line in its file
    line        bigint  NOT NULL,  -- its number in its file, from 1
    kind        text    NOT NULL,  -- start, info, err, syserr, data, dump, unparsed or torn
    "time"      timestamp without time zone,  -- local time as written; NULL for a time of zeros
    module      text,
    pid         numeric,
    tid         numeric,
    text        text,
    code        bigint,            -- err: the status code
    hex         text,              -- err: the code as written, "0x..."
    description text,              -- err: the description as written
    status      integer,           -- err of a sense-derived code: its fields
    sense_key   integer,
    "asc"       integer,
    ascq        integer,
    fields      text,
    errno       numeric,           -- syserr
    system_text text,
    length      numeric,           -- data: the length as written
    bytes       text,              -- data and dump: hex, "??" for a byte of an undecided line
    truncated   boolean,
    ambiguous   boolean,
    bytes_cut   boolean,
    undecided   jsonb,             -- data: [{first, last, lines}]
    attached    boolean,           -- dump: false, a line no header took
    reason      text,              -- dump: noHeader or ambiguous
    "first"     bigint,
    "last"      bigint,
    headers     jsonb,             -- dump, ambiguous: the lines of the headers it fits
    raw         text,              -- unparsed and torn: the line's bytes
    cut         boolean,
    PRIMARY KEY (host, file_id, "offset")
);

CREATE INDEX IF NOT EXISTS errorlog_records_time ON errorlog_records ("time");
CREATE INDEX IF NOT EXISTS errorlog_records_host ON errorlog_records (host);
CREATE INDEX IF NOT EXISTS errorlog_records_code ON errorlog_records (code) WHERE code IS NOT NULL;
