-- Versionsstand der Datenbank wird angelegt
-- The table in which every later step records itself (db/schema/10_system.sql).
CREATE TABLE IF NOT EXISTS `systab_schema` (
    `Version` INT NOT NULL,
    `Bezeichnung` VARCHAR(255) NOT NULL,
    `Ausgefuehrt` DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
    `Programmversion` VARCHAR(32) NULL DEFAULT NULL,
    PRIMARY KEY (`Version`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
