import { mountPage } from "../../lib/page/mountPage";
import { TillLocked } from "./TillLocked";

mountPage(<TillLocked />);
